/* The cases of intrwait.gba (IntrWait and VBlankIntrWait without a BIOS image). */
#ifndef INTRWAIT_H
#define INTRWAIT_H
enum {
  IW_ARM_IWRAM,        /* waits that returned, ARM code in IWRAM waiting for timer 0 */
  IW_ARM_IWRAM_IRQS,   /* timer 0 interrupts the handler saw meanwhile */
  IW_ARM_EWRAM,        /* the same from ARM code in EWRAM */
  IW_ARM_ROM,          /* the same from ARM code in ROM */
  IW_THUMB_ROM,        /* the same from Thumb code in ROM */
  IW_THUMB_IWRAM,      /* the same from Thumb code in IWRAM */
  IW_OLD_FLAG_KEPT,    /* IntrWait(0) with the flag already set: 1 if it returned at once */
  IW_OLD_FLAG_CLEARED, /* ... and the flag is cleared afterwards: the flags word */
  IW_DISCARD_WAITS,    /* IntrWait(1) with the flag already set: new interrupts it waited for */
  IW_VBLANK_IME,       /* VBlankIntrWait called with IME = 0: IME afterwards */
  IW_VBLANK_VCOUNT,    /* ... and VCOUNT right after it returned */
  IW_REGS_KEPT,        /* r4-r11 and the caller's mode kept over IntrWait: 1 when they were */
  IW_COUNT
};
#define IW_WAITS 5
#endif
