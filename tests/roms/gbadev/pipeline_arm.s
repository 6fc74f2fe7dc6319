@ The routines of pipeline.gba, in IWRAM (.iwram is copied there at start-up) so they
@ can write over their own code. Each returns in r0 what the overwritten instruction
@ left there; each runs once.
    .section .iwram.pipeline, "awx", %progbits
    .align  2
    .arm
    .global pl_arm_next, pl_arm_second, pl_arm_third, pl_arm_refill
pl_arm_next:
    ldr     r1, =0xE3A00002     @ mov r0, #2
    str     r1, [pc, #-4]       @ the instruction right after this one
    mov     r0, #1
    bx      lr
pl_arm_second:
    ldr     r1, =0xE3A00002
    str     r1, [pc]            @ two ahead
    nop
    mov     r0, #1
    bx      lr
pl_arm_third:
    ldr     r1, =0xE3A00002
    str     r1, [pc, #4]        @ three ahead
    nop
    nop
    mov     r0, #1
    bx      lr
pl_arm_refill:
    ldr     r1, =0xE3A00002
    str     r1, [pc]            @ two ahead: already fetched...
    b       1f                  @ ...but the jump fetches it again
1:  mov     r0, #1
    bx      lr
    .pool

    .thumb
    .global pl_thumb_next, pl_thumb_second, pl_thumb_third, pl_thumb_refill
    .thumb_func
pl_thumb_next:
    ldr     r1, =0x2002         @ movs r0, #2
    mov     r2, pc              @ this instruction's address + 4
    strh    r1, [r2, #0]        @ the instruction right after this one
    movs    r0, #1
    bx      lr
    .thumb_func
pl_thumb_second:
    ldr     r1, =0x2002
    mov     r2, pc
    strh    r1, [r2, #2]        @ two ahead
    nop
    movs    r0, #1
    bx      lr
    .thumb_func
pl_thumb_third:
    ldr     r1, =0x2002
    mov     r2, pc
    strh    r1, [r2, #4]        @ three ahead
    nop
    nop
    movs    r0, #1
    bx      lr
    .thumb_func
pl_thumb_refill:
    ldr     r1, =0x2002
    mov     r2, pc
    strh    r1, [r2, #2]        @ two ahead: already fetched...
    b       1f                  @ ...but the jump fetches it again
1:  movs    r0, #1
    bx      lr
    .align  2
    .pool
