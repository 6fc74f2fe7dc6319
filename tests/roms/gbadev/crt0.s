@ Start-up code of our GBA test programs: a branch over the cartridge header, the IRQ
@ and user stacks in IWRAM, then main() in Thumb state. There is no .data or .bss:
@ the programs keep their state in locals and write the hardware directly.
    .section .start, "ax"
    .arm
    .global _start
_start:
    b       reset
    .space  0xC0 - 4        @ header (title, codes and checks left empty)
reset:
    mov     r0, #0x12       @ IRQ mode
    msr     cpsr_c, r0
    ldr     sp, =0x03007FA0
    mov     r0, #0x1F       @ System mode
    msr     cpsr_c, r0
    ldr     sp, =0x03007F00
    ldr     r0, =main
    mov     lr, pc
    bx      r0
1:  b       1b
    .pool
