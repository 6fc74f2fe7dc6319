// A GB ROM file through the cartridge loader, then a few hundred frames of it.
// Input: one settings byte, then the ROM file.
//   bits 0-2  hardware type: 0-5 forced (GB .. GBA), 6 and 7 automatic
//   bit 3     nothing on the link port (else the printer)
//   bit 4     reset the machine halfway
//   bits 5-7  which buttons the player taps (none, Start, A, B+Left, the d-pad,
//             Start+A, A+Right, all)
#include <cstdlib>
#include <cstring>

#include "gb/gb.h"
#include "shell/common.h"
#include "shell/config.h"
#include "tests/fuzz/fuzz_support.h"

enum { FRAMES = 200, SOUND_BYTES_PER_FRAME = 735 * 4, MAX_STEPS_PER_FRAME = 4 * 70224 };

static const uint8_t kTaps[8] = {0x00,
                                 GB_KEY_START,
                                 GB_KEY_A,
                                 GB_KEY_B | GB_KEY_LEFT,
                                 0xF0,
                                 GB_KEY_START | GB_KEY_A,
                                 GB_KEY_A | GB_KEY_RIGHT,
                                 0xFF};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup(), true);
  (void)ready;
  if (size < 1) return 0;
  const uint8_t settings = data[0];
  Config.hardware_type = (settings & 7) >= 6 ? HW_AUTO : settings & 7;
  Config.serial_device = (settings & 8) ? SERIAL_DEVICE_NONE : SERIAL_DEVICE_GBPRINTER;
  const uint8_t taps = kTaps[settings >> 5];

  // The power-on RAM contents come from rand(); the same start for every run keeps a
  // run reproducible whatever ran before it.
  srand(1);
  size_t rom_size = size - 1;
  uint8_t* image = (uint8_t*)malloc(rom_size ? rom_size : 1);
  if (rom_size) memcpy(image, data + 1, rom_size);
  if (!Cartridge_Load(image, rom_size)) {
    free(image);
    return 0;
  }
  GB_Init();

  static uint32_t present[PRESENT_PIXELS];
  static uint8_t sound[SOUND_BYTES_PER_FRAME];
  for (int frame = 0; frame < FRAMES; frame++) {
    // Press for 8 frames, release for 8: games that wait for a key get past it.
    Input_KeyState[0] = (frame / 8) & 1 ? taps : 0;
    Input_KeyState[1] = Input_KeyState[2] = Input_KeyState[3] = 0;
    GB_MBC7UpdateTilt(taps & GB_KEY_UP, taps & GB_KEY_DOWN, taps & GB_KEY_LEFT, taps & GB_KEY_RIGHT);
    // A frame is at most a few hundred thousand clocks, and every step takes at least one
    // clock: a frame that goes on far longer means time stopped, which would hang the
    // program. Failing here names the frame at once instead of waiting for the timeout.
    for (long steps = 0; !GB_FrameDone; steps++) {
      if (steps > MAX_STEPS_PER_FRAME) Fuzz_Fail("a GB frame never ends");
      GB_CPUStep();
    }
    GB_FrameDone = 0;
    if (frame % 16 == 0) GB_ConvertScreen(present);
    GB_SoundFillBuffer(sound, sizeof sound);
    if (frame % 60 == 59) GB_RTCTick();
    if ((settings & 0x10) && frame == FRAMES / 2) GB_Reset();
  }
  GB_RomClose(0);
  return 0;
}
