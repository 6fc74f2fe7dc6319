// The BIOS functions carried out in host code (no BIOS image): each decompression and
// unfiltering function, BitUnPack, the copy and affine functions and the arithmetic
// ones, with fuzzed registers and a fuzzed source placed somewhere in memory (also
// where reads run off the end of a region).
// Input: function, source place, destination place, R2, R3 (4 bytes each,
// little-endian), a destination address (4 bytes, used by the last place), the 8-byte
// BitUnPack info record, then the source data.
#include <cstring>

#include "gba/bios.h"
#include "gba/cpu.h"
#include "gba/gba.h"
#include "gba/memory.h"
#include "tests/fuzz/fuzz_support.h"

static const uint8_t kFunctions[] = {0x01, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0E, 0x0F, 0x10, 0x11,
                                     0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x00, 0x02, 0x26, 0x27};
enum { FUNCTION_COUNT = sizeof kFunctions, BITUNPACK_INFO = 0x03007F00, MAX_SOURCE = 0x10000 };

// Where the source goes: the start or the very end of a region (so a decoder that
// reads on runs into the mirror or into the next region), or the BIOS, which reads as
// its protected value.
static uint32_t place_source(uint8_t choice, const std::vector<uint8_t>& source) {
  uint32_t n = (uint32_t)source.size();
  auto clip = [&](uint32_t room) { n = n < room ? n : room; };
  uint8_t* host;
  uint32_t address;
  switch (choice % 8) {
    case 0:
      address = 0x02000000;
      host = GBA_EWRAM;
      break;
    case 1:
      address = 0x02000000 + GBA_EWRAM_SIZE - n;
      host = GBA_EWRAM + GBA_EWRAM_SIZE - n;
      break;
    case 2:
      clip(GBA_IWRAM_SIZE);
      address = 0x03000000;
      host = GBA_IWRAM;
      break;
    case 3:
      clip(GBA_IWRAM_SIZE);
      address = 0x03000000 + GBA_IWRAM_SIZE - n;
      host = GBA_IWRAM + GBA_IWRAM_SIZE - n;
      break;
    case 4:
      address = 0x08000000;
      host = GBA_ROM;
      break;
    case 5:
      address = 0x08000000 + GBA_ROM_MAX_SIZE - n;
      host = GBA_ROM + GBA_ROM_MAX_SIZE - n;
      break;
    case 6:
      clip(0x8000);
      address = 0x06010000;
      host = GBA_VRAM + 0x10000;
      break;
    default:
      return 0x00000100;  // the BIOS
  }
  if (n) memcpy(host, source.data(), n);
  return address;
}

static uint32_t place_destination(uint8_t choice, uint32_t any) {
  static const uint32_t kPlaces[7] = {0x02010000, 0x0203FFF0, 0x03004000, 0x06000000,
                                      0x06017FF0, 0x05000000, 0x07000000};
  return choice % 8 < 7 ? kPlaces[choice % 8] : any;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready =
      (Fuzz_Setup(), GBA_SetSaveFilePath("/nonexistent/brindlecast-fuzz/bios.sav"), true);
  (void)ready;
  static const std::vector<uint8_t> rom = Fuzz_GBARom({0xEAFFFFFE});  // B .
  FuzzReader in(data, size);
  const uint8_t function = kFunctions[in.u8() % FUNCTION_COUNT];
  const uint8_t source_place = in.u8(), destination_place = in.u8();
  const uint32_t r2 = in.u32(), r3 = in.u32(), any_destination = in.u32();
  std::vector<uint8_t> info = in.bytes(8);
  std::vector<uint8_t> source = in.bytes(MAX_SOURCE);

  // A full load clears 32 MB and every device; it is needed only after a run that
  // may have reached the I/O registers or the CPU's state. Otherwise clearing the RAM
  // regions and the registers gives the same start.
  static bool reload = true;
  if (reload) {
    GBA_SetBiosPresent(0);
    GBA_RomLoad(nullptr, 0, rom.data(), rom.size());
  } else {
    memset(GBA_EWRAM, 0, GBA_EWRAM_SIZE);
    memset(GBA_IWRAM, 0, GBA_IWRAM_SIZE);
    memset(GBA_VRAM, 0, GBA_VRAM_SIZE);
    memset(GBA_Palette, 0, GBA_PALETTE_SIZE);
    memset(GBA_OAM, 0, GBA_OAM_SIZE);
    GBA_CPUInit();
  }
  GBA_CPUExitRequest = false;
  reload = destination_place % 8 == 7 || function == 0x00 || function == 0x01 || function == 0x02 ||
           function == 0x19 || function == 0x26 || function == 0x27;
  GBA_CPURegisters& cpu = GBA_CPUState;
  cpu.R[0] = place_source(source_place, source);
  cpu.R[1] = place_destination(destination_place, any_destination);
  cpu.R[2] = r2;
  cpu.R[3] = r3;
  if (function == 0x10) {
    if (!info.empty()) memcpy(GBA_IWRAM + (BITUNPACK_INFO & 0x7FFF), info.data(), info.size());
    cpu.R[2] = BITUNPACK_INFO;
  }
  if (function >= 0x06 && function <= 0x0A) {  // the arithmetic takes its operands from the data
    cpu.R[0] = source.size() >= 4
                   ? (uint32_t)(source[0] | source[1] << 8 | source[2] << 16 | (uint32_t)source[3] << 24)
                   : r3;
    cpu.R[1] = r2;
  }
  if (function == 0x01) cpu.R[0] = r2;  // RegisterRamReset's flags
  GBA_SWI(function);
  // The ROM copy is the image again (the source may have been placed in it).
  if (source_place % 8 == 4 || source_place % 8 == 5) {
    memset(GBA_ROM, 0, 0x10000);
    memset(GBA_ROM + GBA_ROM_MAX_SIZE - 0x10000, 0, 0x10000);
    memcpy(GBA_ROM, rom.data(), rom.size());
  }
  return 0;
}
