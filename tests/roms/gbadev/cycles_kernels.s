@ Measuring kernels of cycles.gba. Each is called with r0 = 0x04000100 (timer 0,
@ counting every clock), r1 = a data address, and returns the counter difference of
@ its two reads; what lies between them is the sequence measured.
    .macro arm_begin name
    .global \name
    .type   \name, %function
    .align  2
\name:
    push    {r4-r11, lr}
    .endm
    .macro arm_start
    ldrh    r2, [r0]
    .endm
    .macro arm_stop
    ldrh    r3, [r0]
    sub     r0, r3, r2
    lsl     r0, r0, #16
    lsr     r0, r0, #16
    pop     {r4-r11, lr}
    bx      lr
    .endm
    .macro thumb_begin name
    .global \name
    .type   \name, %function
    .thumb_func
    .align  2
\name:
    push    {r4-r7, lr}
    .endm
    .macro thumb_start
    b       .Lsync\@           @ the same prefetch buffer state (empty) in every kernel
.Lsync\@:
    ldrh    r2, [r0]
    .endm
    .macro thumb_stop
    ldrh    r3, [r0]
    sub     r0, r3, r2
    lsl     r0, r0, #16
    lsr     r0, r0, #16
    pop     {r4-r7}
    pop     {r1}
    bx      r1
    .endm
    .macro mul_kernel name, insn, multiplier
    arm_begin \name
    ldr     r6, =\multiplier
    mov     r5, #3
    arm_start
    \insn
    arm_stop
    .pool
    .endm

@ ---- ARM code in IWRAM ----
    .section .iwram.cycles, "awx", %progbits
    .arm
arm_begin cy_arm_empty
    arm_start
    arm_stop
arm_begin cy_arm_nop10
    arm_start
    .rept 10
    mov     r0, r0
    .endr
    arm_stop
arm_begin cy_arm_shift_reg
    mov     r7, #2
    arm_start
    add     r4, r5, r6, lsl r7
    arm_stop
arm_begin cy_arm_branch
    arm_start
    b       1f
1:  arm_stop
mul_kernel cy_arm_mul_m1, "mul r4, r5, r6", 0xFF
mul_kernel cy_arm_mul_m2, "mul r4, r5, r6", 0x1234
mul_kernel cy_arm_mul_m3, "mul r4, r5, r6", 0x123456
mul_kernel cy_arm_mul_m4, "mul r4, r5, r6", 0x12345678
mul_kernel cy_arm_mul_neg, "mul r4, r5, r6", 0xFFFFFFFE
mul_kernel cy_arm_mla_m1, "mla r4, r5, r6, r7", 0xFF
mul_kernel cy_arm_umull_m1, "umull r4, r7, r5, r6", 0xFF
mul_kernel cy_arm_umull_neg, "umull r4, r7, r5, r6", 0xFFFFFFFF
mul_kernel cy_arm_smull_neg, "smull r4, r7, r5, r6", 0xFFFFFFFF
mul_kernel cy_arm_smlal_m2, "smlal r4, r7, r5, r6", 0x1234
arm_begin cy_arm_ldr
    arm_start
    ldr     r4, [r1]
    arm_stop
arm_begin cy_arm_ldrh
    arm_start
    ldrh    r4, [r1]
    arm_stop
arm_begin cy_arm_str
    arm_start
    str     r4, [r1]
    arm_stop
arm_begin cy_arm_strh
    arm_start
    strh    r4, [r1]
    arm_stop
arm_begin cy_arm_ldm4
    arm_start
    ldmia   r1, {r4-r7}
    arm_stop
arm_begin cy_arm_stm4
    arm_start
    stmia   r1, {r4-r7}
    arm_stop
arm_begin cy_arm_swp
    arm_start
    swp     r4, r5, [r1]
    arm_stop

@ ---- ARM code in ROM ----
    .text
    .arm
arm_begin cy_arm_rom_empty
    arm_start
    arm_stop
arm_begin cy_arm_rom_nop10
    arm_start
    .rept 10
    mov     r0, r0
    .endr
    arm_stop

@ ---- Thumb code (in ROM, also copied to EWRAM by the program) ----
    .thumb
thumb_begin cy_thumb_empty
    thumb_start
    thumb_stop
thumb_begin cy_thumb_nop10
    thumb_start
    .rept 10
    mov     r0, r0
    .endr
    thumb_stop
thumb_begin cy_thumb_branch
    thumb_start
    b       1f
1:  thumb_stop
thumb_begin cy_thumb_mov_pc
    ldr     r4, =1f
    thumb_start
    mov     pc, r4
    .align  2
1:  thumb_stop
thumb_begin cy_thumb_bx
    ldr     r4, =1f + 1
    thumb_start
    bx      r4
    .align  2
1:  thumb_stop
    .pool
thumb_begin cy_thumb_branch_far
    thumb_start
    b       1f
    mov     r0, r0
1:  thumb_stop
thumb_begin cy_thumb_mul10
    ldr     r4, =0x12345678
    mov     r5, #1
    thumb_start
    .rept 10
    mul     r4, r5
    .endr
    thumb_stop
    .pool
thumb_begin cy_thumb_ldr
    thumb_start
    ldr     r4, [r1]
    thumb_stop
    .global cy_thumb_end
cy_thumb_end:
