@ 512 periods of a 64-step sawtooth, -128 to 124: 256 Hz at 16384 samples per second.
    .section .rodata
    .balign 4
    .global sawtooth
sawtooth:
    .rept 512
    .set v, -128
    .rept 64
    .byte v & 0xFF
    .set v, v + 4
    .endr
    .endr
