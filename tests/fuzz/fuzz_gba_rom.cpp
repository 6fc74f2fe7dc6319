// A GBA ROM image through the cartridge loader (no BIOS image: the built-in BIOS and
// the host-side BIOS functions), then frames of it.
// Input: one settings byte, then the ROM image.
//   bit 0     start from the BIOS reset code (load_boot_rom)
//   bit 1     reset the machine halfway
//   bits 5-7  which buttons the player taps (see kTaps)
#include <chrono>

#include "gba/gba.h"
#include "shell/common.h"
#include "shell/config.h"
#include "tests/fuzz/fuzz_support.h"

enum { FRAMES = 60, SOUND_BYTES_PER_FRAME = 735 * 4, CLOCKS_PER_LINE = 1232, GIVE_UP_SECONDS = 10 };

// KEYINPUT bits: 0 A, 1 B, 2 Select, 3 Start, 4 Right, 5 Left, 6 Up, 7 Down, 8 R, 9 L.
static const uint16_t kTaps[8] = {0x000, 0x008, 0x001, 0x022, 0x0F0, 0x009, 0x300, 0x3FF};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready =
      (Fuzz_Setup(), GBA_SetSaveFilePath("/nonexistent/brindlecast-fuzz/rom.sav"), true);
  (void)ready;
  if (size < 1) return 0;
  const uint8_t settings = data[0];
  Config.load_boot_rom = settings & 1;
  const uint16_t taps = kTaps[settings >> 5];

  GBA_SetBiosPresent(0);
  GBA_RomLoad(nullptr, 0, data + 1, size - 1);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(GIVE_UP_SECONDS);
  static uint32_t present[PRESENT_PIXELS];
  static uint8_t sound[SOUND_BYTES_PER_FRAME];
  for (int frame = 0; frame < FRAMES; frame++) {
    uint16_t held = (frame / 8) & 1 ? taps : 0;
    GBA_SetKeyInput((uint16_t)(~held & 0x3FF));
    GBA_KeypadCheck();
    // A line at a time, the same as one call for the frame (the run loop carries what
    // a call leaves over). The host-side BIOS functions count a few dozen clocks however
    // much they copy or decompress, so a ROM that calls large ones in a loop emulates a
    // frame in minutes rather than milliseconds. Such an input is slow, not stuck: it is
    // given up after GIVE_UP_SECONDS, checked between lines.
    for (int line = 0; line < GBA_CLOCKS_PER_FRAME / CLOCKS_PER_LINE; line++) {
      GBA_RunClocks(CLOCKS_PER_LINE);
      if (std::chrono::steady_clock::now() > give_up) {
        GBA_RomClose(0);
        return 0;
      }
    }
    if (frame % 16 == 0) GBA_ConvertScreen(present);
    GBA_SoundFillBuffer(sound, sizeof sound);
    if ((settings & 2) && frame == FRAMES / 2) GBA_Reset();
  }
  // Saving is the save target's business; here the save path leads nowhere.
  GBA_RomClose(0);
  return 0;
}
