@ The timed loop of dmastall.gba, in IWRAM so that neither its fetches nor the
@ cartridge bus depend on what the transfer did.
    .arm
    .section .iwram.dmastall_arm, "awx", %progbits
    .align  2
@ uint32_t ds_spin(volatile uint16_t* counter, uint32_t turns): timer ticks of the loop
    .global ds_spin
    .type   ds_spin, %function
ds_spin:
    ldrh    r2, [r0]
1:  subs    r1, r1, #1
    bne     1b
    ldrh    r3, [r0]
    sub     r0, r3, r2
    lsl     r0, r0, #16
    lsr     r0, r0, #16
    bx      lr
