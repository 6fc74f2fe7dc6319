// The Super Game Boy: packet streams on P1 and the VRAM transfers they trigger, fed to
// a cartridge running in SGB (or SGB2) mode through the bus, with frames drawn by the
// SGB renderer between them.
// Input: one byte (bit 0: SGB2), then operations, each an op byte and its operands:
//   0 n bytes..    n raw P1 writes
//   1 16 bytes     one packet, sent bit by bit with its reset pulse and stop bit
//   2 a a n data.. n bytes into video RAM bank 0 at offset a (little-endian, 13 bits)
//   3 lcdc bgp     LCDC and BGP writes (the transfer reads through them)
//   4              a P1 read
//   5              one frame
//   6 n data..     a transfer-ready screen: an unscrolled map of tiles 0-255 and
//                  n x 16 bytes of tile data
//   7              a reset of the machine
#include <cstdlib>
#include <cstring>

#include "gb/gb.h"
#include "gb/memory.h"
#include "shell/common.h"
#include "shell/config.h"
#include "tests/fuzz/fuzz_support.h"

enum { MAX_OPS = 2048, MAX_FRAMES = 4 };

static void p1_writes(const std::vector<uint8_t>& writes) {
  for (uint8_t w : writes) GB_MemWrite8(0xFF00, w);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup(), true);
  (void)ready;
  // JR -2: the CPU idles while the frames are drawn.
  static const std::vector<uint8_t> rom = Fuzz_GBRom(0x00, 0x00, 0x00, {0x18, 0xFE}, 0x00, true);
  srand(1);  // the same power-on RAM contents whatever ran before
  FuzzReader in(data, size);
  Config.hardware_type = (in.u8() & 1) ? HW_SGB2 : HW_SGB;
  uint8_t* image = (uint8_t*)malloc(rom.size());
  memcpy(image, rom.data(), rom.size());
  if (!Cartridge_Load(image, rom.size()) || !GB_SGBMode)
    Fuzz_Fail("the SGB cartridge did not load in SGB mode");
  GB_Init();

  static uint32_t present[PRESENT_PIXELS];
  int frames = 0;
  for (int n = 0; n < MAX_OPS && !in.empty(); n++) {
    switch (in.u8() % 8) {
      case 0:
        p1_writes(in.bytes(in.u8()));
        break;
      case 1: {
        std::vector<uint8_t> packet = in.bytes(16);
        packet.resize(16, 0);
        p1_writes(Fuzz_SGBPacketWrites(packet.data()));
        break;
      }
      case 2: {
        uint16_t offset = in.u16() & 0x1FFF;
        std::vector<uint8_t> bytes = in.bytes(in.u8());
        for (size_t i = 0; i < bytes.size(); i++) GB_Memory.vram[(offset + i) & 0x1FFF] = bytes[i];
        break;
      }
      case 3:
        GB_MemWrite8(0xFF40, in.u8());
        GB_MemWrite8(0xFF47, in.u8());
        break;
      case 4:
        (void)GB_MemRead8(0xFF00);
        break;
      case 5:
        if (frames++ >= MAX_FRAMES) break;
        while (!GB_FrameDone) GB_CPUStep();
        GB_FrameDone = 0;
        GB_ConvertScreen(present);
        break;
      case 6: {
        // Map 0x9800 rows 0-12 hold tiles 0-255 in order; tile data at 0x8000.
        for (int cell = 0; cell < 20 * 18; cell++)
          GB_Memory.vram[0x1800 + (cell / 20) * 32 + cell % 20] = (uint8_t)(cell < 256 ? cell : 0);
        std::vector<uint8_t> tiles = in.bytes((size_t)in.u8() * 16);
        if (!tiles.empty()) memcpy(GB_Memory.vram, tiles.data(), tiles.size());
        GB_MemWrite8(0xFF40, 0x91);  // on, tiles at 0x8000, map at 0x9800
        GB_MemWrite8(0xFF47, 0xE4);
        break;
      }
      case 7:
        GB_Reset();
        GB_FrameDone = 0;
        break;
    }
  }
  GB_RomClose(0);
  return 0;
}
