/* Our GBA test programs: everything in the cartridge ROM, stacks in IWRAM. */
OUTPUT_ARCH(arm)
ENTRY(_start)
SECTIONS
{
  . = 0x08000000;
  .text : { KEEP(*(.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  /DISCARD/ : { *(.data .data.* .bss .bss.* COMMON .ARM.exidx* .ARM.attributes .comment) }
}
