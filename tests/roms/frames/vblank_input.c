// vblank_input.gba: at the start of every V-blank reads button A and makes the whole
// picture (the backdrop, nothing else is shown) black while it is held, white
// otherwise. A press must show in the frame that follows the V-blank which read it,
// the first frame the runner hands out with the button held.
#include "../gbadev/gba_hw.h"

#define KEYINPUT REG16(0x04000130)
#define KEY_A 0x0001

int main(void) {
  DISPCNT = 0;  // mode 0, no layers: the backdrop fills the screen
  PALETTE[0] = 0x7FFF;
  for (;;) {
    wait_vblank();
    PALETTE[0] = (KEYINPUT & KEY_A) ? 0x7FFF : 0x0000;
  }
}
