@ ARM-state halves of intrwait.gba: an IntrWait caller placed in ROM and one in IWRAM
@ (.data is copied there at start-up), the same bytes copied to EWRAM by the program,
@ and the interrupt handler the BIOS calls.
    .arm
    .macro intrwait_body
    push    {r4, lr}
    swi     0x040000        @ IntrWait(r0, r1)
    pop     {r4, lr}
    bx      lr
    .endm

    .section .iwram.intrwait_arm, "awx", %progbits
    .align  2
    .global intrwait_arm_iwram, intrwait_arm_iwram_end
    .type   intrwait_arm_iwram, %function
intrwait_arm_iwram:
    intrwait_body
intrwait_arm_iwram_end:

    .text
    .align  2
    .global intrwait_arm_rom
    .type   intrwait_arm_rom, %function
intrwait_arm_rom:
    intrwait_body

@ r4-r11 set to known values around an IntrWait; returns 1 when all came back.
    .global intrwait_regs_kept
    .type   intrwait_regs_kept, %function
intrwait_regs_kept:
    push    {r4-r11, lr}
    ldr     r4, =0x44444444
    add     r5, r4, r4
    add     r6, r5, r4
    add     r7, r6, r4
    add     r8, r7, r4
    add     r9, r8, r4
    add     r10, r9, r4
    add     r11, r10, r4
    mrs     r12, cpsr
    push    {r12}
    swi     0x040000
    pop     {r12}
    mrs     r0, cpsr
    mov     r1, #0
    cmp     r0, r12
    bne     1f
    ldr     r2, =0x44444444
    cmp     r4, r2
    addeq   r2, r2, r4
    cmpeq   r5, r2
    addeq   r2, r2, r4
    cmpeq   r6, r2
    addeq   r2, r2, r4
    cmpeq   r7, r2
    addeq   r2, r2, r4
    cmpeq   r8, r2
    addeq   r2, r2, r4
    cmpeq   r9, r2
    addeq   r2, r2, r4
    cmpeq   r10, r2
    addeq   r2, r2, r4
    cmpeq   r11, r2
    moveq   r1, #1
1:  mov     r0, r1
    pop     {r4-r11, lr}
    bx      lr
    .pool

@ Acknowledges what it finds in IF, also in the BIOS flags word, and counts timer 0.
    .global intrwait_irq
    .type   intrwait_irq, %function
intrwait_irq:
    mov     r3, #0x04000000
    ldr     r2, [r3, #0x200]        @ IE | IF << 16
    and     r2, r2, r2, lsr #16
    add     r3, r3, #0x200
    strh    r2, [r3, #2]            @ IF
    ldr     r3, =0x03007FF8
    ldrh    r1, [r3]
    orr     r1, r1, r2
    strh    r1, [r3]
    tst     r2, #0x8
    ldrne   r3, =timer_irqs
    ldrne   r1, [r3]
    addne   r1, r1, #1
    strne   r1, [r3]
    bx      lr
    .pool
