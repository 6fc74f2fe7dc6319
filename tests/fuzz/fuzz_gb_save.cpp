// The GB battery RAM and clock files: a fuzzed .sav and .rtc beside a cartridge of one
// of the battery kinds, read by the real loaders; then the game's side (controller
// writes, RAM and clock registers, clock ticks) and the save written back, which must
// be the RAM as it is.
// Input: kind, flags (bit 0 .sav present, bit 1 .rtc present), .sav length (3 bytes,
// little-endian), .rtc length (1 byte), the .sav bytes, the .rtc bytes, then bus
// operations of 4 bytes each: op (0 write, 1 read, 2 clock ticks), address (2 bytes,
// little-endian), value.
#include <cstdlib>
#include <cstring>

#include "gb/gb.h"
#include "gb/mbc.h"
#include "gb/memory.h"
#include "gb/saves.h"
#include "shell/config.h"
#include "tests/fuzz/fuzz_support.h"

struct SaveKind {
  uint8_t cartridge_type;
  uint8_t ram_code;
};
// Every controller with a battery (and two without one, which must write nothing).
static const SaveKind kKinds[] = {
    {0x03, 0x03}, {0x06, 0x00}, {0x10, 0x03}, {0x0F, 0x00}, {0x1B, 0x04}, {0x22, 0x00}, {0xFF, 0x03},
    {0x0D, 0x03}, {0xFC, 0x04}, {0x13, 0x02}, {0x1E, 0x01}, {0x20, 0x03}, {0x09, 0x01}, {0x02, 0x03},
};
enum { KIND_COUNT = sizeof kKinds / sizeof kKinds[0], MAX_OPS = 4096 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup(), true);
  (void)ready;
  srand(1);  // the same power-on RAM contents whatever ran before
  FuzzReader in(data, size);
  const SaveKind& kind = kKinds[in.u8() % KIND_COUNT];
  const uint8_t flags = in.u8();
  uint32_t sav_length = in.u8() | in.u8() << 8 | in.u8() << 16;
  uint32_t rtc_length = in.u8();
  std::vector<uint8_t> sav = in.bytes(sav_length);
  std::vector<uint8_t> rtc = in.bytes(rtc_length);

  const std::string base = Fuzz_ScratchDir() + "/game";
  if (flags & 1)
    Fuzz_WriteFile(base + ".sav", sav);
  else
    Fuzz_RemoveFile(base + ".sav");
  if (flags & 2)
    Fuzz_WriteFile(base + ".rtc", rtc);
  else
    Fuzz_RemoveFile(base + ".rtc");

  std::vector<uint8_t> rom = Fuzz_GBRom(kind.cartridge_type, 0x01, kind.ram_code, {0x18, 0xFE});
  uint8_t* image = (uint8_t*)malloc(rom.size());
  memcpy(image, rom.data(), rom.size());
  if (!Cartridge_Load(image, rom.size())) Fuzz_Fail("a valid battery cartridge was refused");
  GB_SaveBasePath = base;
  GB_SaveRamRead();
  GB_RtcRead();
  GB_Init();

  for (int n = 0; n < MAX_OPS && in.left() >= 4; n++) {
    uint8_t op = in.u8() % 3;
    uint16_t address = in.u16();
    uint8_t value = in.u8();
    if (op == 0) {
      GB_MemWrite8(address, value);
    } else if (op == 1) {
      (void)GB_MemRead8(address);
    } else {
      for (int i = 0; i < value; i++) GB_RTCTick();
    }
  }

  // The files written back: the RAM exactly, and the clock file (below).
  const std::string out = Fuzz_ScratchDir() + "/saved";
  Fuzz_RemoveFile(out + ".sav");
  Fuzz_RemoveFile(out + ".rtc");
  GB_SaveBasePath = out;
  GB_SaveRamWrite();
  GB_RtcWrite();
  std::vector<uint8_t> saved = Fuzz_ReadFile(out + ".sav");
  if (GB_CartridgeInfo.battery && GB_MemHost.ram_banks) {
    size_t expected =
        GB_CartridgeInfo.mbc == MBC_MBC2 ? 512 : (size_t)GB_MemHost.ram_banks * GB_RAM_BANK_SIZE;
    if (saved.size() != expected) Fuzz_Fail("battery RAM file of the wrong size");
    if (memcmp(saved.data(), GB_MemHost.ram, expected) != 0)
      Fuzz_Fail("battery RAM file differs from the RAM");
  } else if (!saved.empty()) {
    Fuzz_Fail("battery RAM file written for a cartridge without a battery");
  }
  // The clock file is ours at its fixed size. A clock file beside the game in another
  // layout is never written over, so then none may come back either.
  std::vector<uint8_t> clock = Fuzz_ReadFile(out + ".rtc");
  const bool had_ours = !(flags & 2) || rtc.size() == (size_t)GB_RTC_FILE_SIZE;
  if (!GB_CartridgeInfo.rtc && !clock.empty()) Fuzz_Fail("clock file written for a cartridge without a clock");
  if (!clock.empty() && clock.size() != (size_t)GB_RTC_FILE_SIZE) Fuzz_Fail("clock file of the wrong size");
  if (GB_CartridgeInfo.rtc && had_ours && clock.empty()) Fuzz_Fail("clock file not written");
  GB_RomClose(0);
  return 0;
}
