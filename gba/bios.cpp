// Without a BIOS image: the built-in BIOS program (reset path, IRQ dispatch, interrupt
// wait) and the BIOS functions carried out in host code. Everything a program passes
// here is untrusted: all memory goes through the bus, and every host buffer and loop is
// bounded.
#include "gba/bios.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gba/cpu.h"
#include "gba/memory.h"
#include "gba/objects.h"
#include "gba/sound.h"
#include "shell/console.h"

const uint32_t GBA_BuiltinBios[GBA_BUILTIN_BIOS_WORDS] = {
    // 0x000: vectors
    0xEA000006, 0xEA000005, 0xEA00001A, 0xEA000003, 0xEA000002, 0xEA000001, 0xEA000010, 0xEAFFFFFF,
    // 0x020: reset: IRQ, Supervisor and System stacks, then the cartridge in System mode
    0xE3A000D2, 0xE129F000, 0xE3A0D403, 0xE38DDC7F, 0xE38DD0A0, 0xE3A000D3, 0xE129F000, 0xE3A0D403,
    0xE38DDC7F, 0xE38DD0E0, 0xE3A0001F, 0xE129F000, 0xE3A0D403, 0xE38DDC7F, 0xE3A0E302, 0xE1A0F00E,
    // 0x060: IRQ dispatch through the handler pointer at 0x03FFFFFC
    0xE92D500F, 0xE3A00301, 0xE28FE000, 0xE510F004, 0xE8BD500F, 0xE25EF004,
    // 0x078: SWI entry (IntrWait, VBlankIntrWait)
    0xE92D5800, 0xE14FB000, 0xE92D0800, 0xE20BB080, 0xE38BB01F, 0xE129F00B, 0xE92D4004, 0xEB000006,
    0xE8BD4004, 0xE3A0C0D3, 0xE129F00C, 0xE8BD0800, 0xE169F00B, 0xE8BD5800, 0xE1B0F00E,
    // 0x0B4: wait routine, 0x0DC: flag check. R0 = 1 first discards the old flags; then
    // the flags are checked before every halt, so a flag already set (R0 = 0) returns at
    // once instead of halting for an interrupt that may never come again.
    0xE92D4010, 0xE3A0C301, 0xE3A03000, 0xE3500000, 0x1B000004, 0xEB000003, 0x05CC3301, 0x0AFFFFFC,
    0xE8BD4010, 0xE12FFF1E, 0xE3A04001, 0xE5CC3208, 0xE15C20B8, 0xE0110002, 0x10222000, 0x114C20B8,
    0xE5CC4208, 0xE12FFF1E};

// Bytes a function may write from `address` on before it would leave the memory it
// started in (mirrors included); 0 where writes go nowhere (BIOS, ROM, unmapped).
static uint32_t RoomInRegion(uint32_t address) {
  if (address >= 0x10000000u) return 0;
  switch (GBA_Region(address)) {
    case GBA_REGION_EWRAM:
      return GBA_EWRAM_SIZE - (address & (GBA_EWRAM_SIZE - 1));
    case GBA_REGION_IWRAM:
      return GBA_IWRAM_SIZE - (address & (GBA_IWRAM_SIZE - 1));
    case GBA_REGION_IO: {
      uint32_t o = address & 0xFFFFFF;
      return o < GBA_IO_SIZE ? GBA_IO_SIZE - o : 0;
    }
    case GBA_REGION_PALETTE:
      return GBA_PALETTE_SIZE - (address & (GBA_PALETTE_SIZE - 1));
    case GBA_REGION_VRAM: {
      uint32_t o = address & 0x1FFFF;
      return o < 0x18000 ? 0x18000 - o : 0x20000 - o;
    }
    case GBA_REGION_OAM:
      return GBA_OAM_SIZE - (address & (GBA_OAM_SIZE - 1));
    case 0xE:
    case 0xF:
      return 0x10000 - (address & 0xFFFF);
    default:
      return 0;
  }
}

// ----------------------------------------------------------------------------------
// Resets

static void SoftReset() {
  GBA_CPURegisters& s = GBA_CPUState;
  uint8_t to_ewram = GBA_MemRead8(0x03007FFA);
  for (uint32_t a = 0x03007E00; a < 0x03008000; a += 4) GBA_MemWrite32(a, 0);
  GBA_CPUClearRegisters();
  s.CPSR = GBA_MODE_SYSTEM;
  s.ModeIndex = GBA_MODEINDEX_SYSTEM;
  uint32_t start = to_ewram ? 0x02000000u : 0x08000000u;
  s.R[14] = start;
  s.R[15] = start - 4;  // completed by the interpreter's increment
}

static void RegisterRamReset(uint32_t flags) {
  auto w16 = [](uint32_t o, uint16_t v) { GBA_IORegisterWrite16(0x04000000u | o, v); };
  auto w32 = [](uint32_t o, uint32_t v) { GBA_IORegisterWrite32(0x04000000u | o, v); };
  w16(GBA_IO_SIOMULTI0, 0);
  if (flags & 0x01) memset(GBA_EWRAM, 0, sizeof(GBA_EWRAM));
  if (flags & 0x02) memset(GBA_IWRAM, 0, 0x7E00);  // the top 512 bytes hold the stacks
  if (flags & 0x04) memset(GBA_Palette, 0, sizeof(GBA_Palette));
  if (flags & 0x08) memset(GBA_VRAM, 0, sizeof(GBA_VRAM));
  if (flags & 0x10) {
    memset(GBA_OAM, 0, sizeof(GBA_OAM));
    GBA_OAMChanged = true;
  }
  if (flags & 0x20) {
    w32(GBA_IO_SIODATA32, 0);
    for (uint32_t o :
         {GBA_IO_SIOMULTI2, GBA_IO_SIOMULTI3, GBA_IO_SIOCNT, GBA_IO_SIODATA8, GBA_IO_RCNT, GBA_IO_JOYCNT})
      w16(o, 0);
    w32(GBA_IO_JOY_RECV, 0);
    w32(GBA_IO_JOY_TRANS, 0);
    w16(GBA_IO_JOYSTAT, 0);
  }
  if (flags & 0x40) GBA_SoundInit();
  if (flags & 0x80) {
    for (uint32_t o = GBA_IO_DISPCNT; o <= GBA_IO_BG3VOFS; o += 2) w16(o, 0);
    for (uint32_t pa : {GBA_IO_BG2PA, GBA_IO_BG3PA}) {  // identity matrices, origin 0
      w16(pa, 0x100);
      w16(pa + 2, 0);
      w16(pa + 4, 0);
      w16(pa + 6, 0x100);
      w32(pa + 8, 0);
      w32(pa + 12, 0);
    }
    for (uint32_t o = GBA_IO_WIN0H; o <= GBA_IO_MOSAIC; o += 2) w16(o, 0);
    w16(GBA_IO_BLDCNT, 0);
    w16(GBA_IO_BLDALPHA, 0);
    w16(GBA_IO_BLDY, 0);
    for (uint32_t o = GBA_IO_DMA0SAD; o <= GBA_IO_DMA3CNT_L; o += 4) w32(o, 0);
    for (uint32_t o = GBA_IO_TM0CNT_L; o <= GBA_IO_TM3CNT_L; o += 4) w32(o, 0);
    for (uint32_t o : {GBA_IO_KEYINPUT, GBA_IO_KEYCNT, GBA_IO_IE, GBA_IO_IF, GBA_IO_WAITCNT, GBA_IO_IME})
      w16(o, 0);
  }
  w16(GBA_IO_DISPCNT, 0x0080);
}

// ----------------------------------------------------------------------------------
// Arithmetic

static void Divide(int32_t numerator, int32_t denominator) {
  GBA_CPURegisters& s = GBA_CPUState;
  int32_t quotient, remainder;
  if (numerator == INT32_MIN && denominator == -1) {
    quotient = INT32_MIN;  // the host would trap; the hardware wraps
    remainder = 0;
  } else {
    quotient = numerator / denominator;
    remainder = numerator % denominator;
  }
  s.R[0] = (uint32_t)quotient;
  s.R[1] = (uint32_t)remainder;
  s.R[3] = quotient < 0 ? 0u - (uint32_t)quotient : (uint32_t)quotient;
}

static uint32_t SquareRoot(uint32_t v) {
  uint32_t r = 0, bit = 1u << 30;
  while (bit > v) bit >>= 2;
  while (bit) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

// A 32-bit multiply and arithmetic shift as the BIOS code does it: the product keeps
// its low 32 bits.
static inline int32_t MulShift(int32_t a, int32_t b, int shift) {
  return (int32_t)(uint32_t)((int64_t)a * b) >> shift;
}

static uint32_t ArcTan(int32_t x) {
  int32_t a = -MulShift(x, x, 14);
  int32_t b = MulShift(169, a, 14) + 0x390;
  for (int32_t c : {0x91C, 0xFB6, 0x16AA, 0x2081, 0x3651, 0xA259}) b = MulShift(a, b, 14) + c;
  return (uint32_t)MulShift(x, b, 16);
}

// The angle of (x, y) on the whole circle, 0x10000 to a turn like ArcTan's results, in
// integers so every host gives the same bits: ArcTan of the smaller over the larger
// coordinate (at most 1, where its polynomial holds), placed in the octant. The axes
// give exact quarter turns; (0, 0) gives 0.
static uint32_t ArcTan2(int16_t x, int16_t y) {
  if (y == 0) return x >= 0 ? 0x0000 : 0x8000;
  if (x == 0) return y > 0 ? 0x4000 : 0xC000;
  int32_t ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
  bool near_x_axis = ay <= ax;
  int32_t ratio = near_x_axis ? (ay << 14) / ax : (ax << 14) / ay;
  int32_t a = (int32_t)ArcTan(ratio);
  int32_t first_quadrant = near_x_axis ? a : 0x4000 - a;
  int32_t angle;
  if (x > 0)
    angle = y > 0 ? first_quadrant : 0x10000 - first_quadrant;
  else
    angle = y > 0 ? 0x8000 - first_quadrant : 0x8000 + first_quadrant;
  return (uint32_t)angle & 0xFFFF;
}

// ----------------------------------------------------------------------------------
// Copies and fills

static void CpuSet(bool fast) {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t control = s.R[2];
  uint32_t count = control & 0x1FFFFF;
  bool fill = control & (1u << 24);
  bool words = fast || (control & (1u << 26));
  s.R[2] = control & 0xFFE00000u;
  if (fast) count = (count + 7) & ~7u;  // whole blocks of eight words
  if (words) {
    uint32_t src = s.R[0] & ~3u, dst = s.R[1] & ~3u;
    uint32_t value = GBA_MemRead32(src);
    for (uint32_t i = 0; i < count; i++) {
      if (!fill) {
        value = GBA_MemRead32(src);
        src += 4;
      }
      GBA_MemWrite32(dst, value);
      dst += 4;
    }
    s.R[0] = fill ? s.R[0] & ~3u : src;
    s.R[1] = dst;
  } else {
    uint32_t src = s.R[0] & ~1u, dst = s.R[1] & ~1u;
    uint16_t value = GBA_MemRead16(src);
    for (uint32_t i = 0; i < count; i++) {
      if (!fill) {
        value = GBA_MemRead16(src);
        src += 2;
      }
      GBA_MemWrite16(dst, value);
      dst += 2;
    }
    s.R[0] = fill ? s.R[0] & ~1u : src;
    s.R[1] = dst;
  }
}

// ----------------------------------------------------------------------------------
// Affine parameters. The angle's high byte counts 256 steps per turn.

static inline float AngleRadians(uint16_t angle) {
  return (float)(angle >> 8) * (2.0f * 3.14159265358979f / 256.0f);
}

// Truncates toward zero and wraps to 32 bits like the BIOS's integer arithmetic (a
// float beyond the int range would be undefined on the host).
static inline uint32_t Trunc(float v) { return (uint32_t)(int64_t)v; }

static void BgAffineSet() {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t src = s.R[0], dst = s.R[1], count = s.R[2];
  // Records never run past the memory they start in.
  uint32_t room_src = 0x01000000u - (src & 0xFFFFFF), room_dst = RoomInRegion(dst);
  if (count > room_src / 20) count = room_src / 20;
  if (count > room_dst / 16) count = room_dst / 16;
  for (uint32_t i = 0; i < count; i++, src += 20, dst += 16) {
    uint32_t origin_x = GBA_MemRead32(src), origin_y = GBA_MemRead32(src + 4);
    float dx = (int16_t)GBA_MemRead16(src + 8), dy = (int16_t)GBA_MemRead16(src + 10);
    float sx = (int16_t)GBA_MemRead16(src + 12) / 256.0f, sy = (int16_t)GBA_MemRead16(src + 14) / 256.0f;
    float theta = AngleRadians(GBA_MemRead16(src + 16));
    float sn = sinf(theta), cs = cosf(theta);
    GBA_MemWrite16(dst, (uint16_t)Trunc(256.0f * cs * sx));
    GBA_MemWrite16(dst + 2, (uint16_t)Trunc(-256.0f * sn * sx));
    GBA_MemWrite16(dst + 4, (uint16_t)Trunc(256.0f * sn * sy));
    GBA_MemWrite16(dst + 6, (uint16_t)Trunc(256.0f * cs * sy));
    GBA_MemWrite32(dst + 8, origin_x - Trunc(256.0f * (cs * sx * dx - sn * sx * dy)));
    GBA_MemWrite32(dst + 12, origin_y - Trunc(256.0f * (cs * sy * dy + sn * sy * dx)));
  }
}

static void ObjAffineSet() {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t src = s.R[0], count = s.R[2], stride = s.R[3];
  uint32_t room_src = 0x01000000u - (src & 0xFFFFFF), room_dst = RoomInRegion(s.R[1]);
  if (count > room_src / 8) count = room_src / 8;
  uint64_t per_record = 4ull * (stride ? stride : 1);
  if (count > room_dst / per_record) count = (uint32_t)(room_dst / per_record);
  for (uint32_t i = 0; i < count; i++, src += 8) {
    float sx = (int16_t)GBA_MemRead16(src) / 256.0f, sy = (int16_t)GBA_MemRead16(src + 2) / 256.0f;
    float theta = AngleRadians(GBA_MemRead16(src + 4));
    float sn = sinf(theta), cs = cosf(theta);
    uint32_t dst = s.R[1];
    GBA_MemWrite16(dst, (uint16_t)Trunc(256.0f * cs * sx));
    GBA_MemWrite16(dst + stride, (uint16_t)Trunc(-256.0f * sn * sx));
    GBA_MemWrite16(dst + 2 * stride, (uint16_t)Trunc(256.0f * sn * sy));
    GBA_MemWrite16(dst + 3 * stride, (uint16_t)Trunc(256.0f * cs * sy));
    s.R[1] = dst + 4 * stride;
  }
}

// ----------------------------------------------------------------------------------
// Unpacking and decompression

static void BitUnPack() {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t src = s.R[0], dst = s.R[1] & ~3u, info = s.R[2];
  uint32_t length = GBA_MemRead16(info);
  uint32_t src_width = GBA_MemRead8(info + 2), dst_width = GBA_MemRead8(info + 3);
  uint32_t offset = GBA_MemRead32(info + 4);
  if (src_width != 1 && src_width != 2 && src_width != 4) {
    Debug_DebugMsg("SWI 0x10: Invalid src width");
    GBA_CPUExitRequest = true;
    return;
  }
  if (dst_width != 1 && dst_width != 2 && dst_width != 4 && dst_width != 8 && dst_width != 16 &&
      dst_width != 32) {
    Debug_DebugMsg("SWI 0x10: Invalid dst width");
    GBA_CPUExitRequest = true;
    return;
  }
  const bool zero_data = offset & 0x80000000u;
  offset &= 0x7FFFFFFFu;
  const uint32_t unit_mask = (1u << src_width) - 1;
  uint32_t word = 0, bits = 0, words_left = RoomInRegion(dst) / 4;
  for (uint32_t i = 0; i < length; i++) {
    uint8_t byte = GBA_MemRead8(src + i);
    for (uint32_t b = 0; b < 8; b += src_width) {
      uint32_t unit = (byte >> b) & unit_mask;
      uint32_t d = unit ? unit + offset : (zero_data ? offset : 0);
      word |= bits < 32 ? d << bits : 0;
      bits += dst_width;
      if (bits >= 32) {
        if (words_left) {
          GBA_MemWrite32(dst, word);
          dst += 4;
          words_left--;
        }
        word = 0;
        bits = 0;
      }
    }
  }
}

// The decoded size from a header, capped to the room left at the destination.
static uint32_t DecodedSize(uint32_t header, uint32_t dst) {
  uint32_t size = header >> 8, room = RoomInRegion(dst);
  return size < room ? size : room;
}

// Writes a decoded buffer with byte writes, or with halfword writes of byte pairs (the
// VRAM forms; an odd size writes its last byte with a zero above it).
static void WriteOut(uint32_t dst, const uint8_t* data, uint32_t size, bool halfwords) {
  if (!halfwords) {
    for (uint32_t i = 0; i < size; i++) GBA_MemWrite8(dst + i, data[i]);
    return;
  }
  for (uint32_t i = 0; i < size; i += 2) {
    uint16_t high = i + 1 < size ? data[i + 1] : 0;
    GBA_MemWrite16(dst + i, (uint16_t)(data[i] | (high << 8)));
  }
}

static void LZ77UnComp(bool vram) {
  GBA_CPURegisters& s = GBA_CPUState;
  const int number = vram ? 12 : 11;
  uint32_t src = s.R[0], dst = s.R[1];
  uint32_t size = DecodedSize(GBA_MemRead32(src), dst);
  if (size == 0) return;
  uint8_t* out = static_cast<uint8_t*>(malloc(size));
  if (!out) {
    Debug_ErrorMsg("SWI %d - Couldn't allocate memory", number);
    GBA_CPUExitRequest = true;
    return;
  }
  uint32_t produced = 0, in = src + 4;
  while (produced < size) {
    uint8_t flags = GBA_MemRead8(in++);
    for (int bit = 7; bit >= 0 && produced < size; bit--) {
      if (!(flags & (1 << bit))) {
        out[produced++] = GBA_MemRead8(in++);
        continue;
      }
      uint8_t first = GBA_MemRead8(in++), second = GBA_MemRead8(in++);
      uint32_t length = (first >> 4) + 3;
      uint32_t distance = (((first & 0xF) << 8) | second) + 1;
      if (distance > produced) {
        Debug_ErrorMsg("SWI %d - Error while decoding", number);
        GBA_CPUExitRequest = true;
        free(out);
        return;
      }
      for (uint32_t k = 0; k < length && produced < size; k++, produced++)
        out[produced] = out[produced - distance];
    }
  }
  WriteOut(dst, out, size, vram);
  free(out);
}

static void HuffUnComp() {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t src = s.R[0] & ~3u, dst = s.R[1];
  uint32_t header = GBA_MemRead32(src);
  uint32_t data_bits = header & 15;
  if (data_bits != 4 && data_bits != 8) {
    Debug_ErrorMsg("SWI 0x13 - Data size error: %d", (int)data_bits);
    GBA_CPUExitRequest = true;
    return;
  }
  uint32_t size = DecodedSize(header, dst);
  if (size == 0) return;
  uint32_t rounded = (size + 3) & ~3u;
  uint8_t* out = static_cast<uint8_t*>(calloc(1, rounded));
  if (!out) {
    Debug_ErrorMsg("SWI 13 - Couldn't allocate memory");
    GBA_CPUExitRequest = true;
    return;
  }
  const uint32_t tree_size = GBA_MemRead8(src + 4);
  const uint32_t root = src + 5;
  uint32_t stream = src + tree_size * 2 + 6;
  // Children always lie above their node and inside the tree table (at most 512
  // bytes), so no symbol needs more steps than that; a walk that leaves the table or
  // takes longer means corrupt data, and the decoding stops.
  enum { MAX_STEPS_PER_SYMBOL = 512 };
  const uint32_t tree_end = stream;
  uint32_t node = root, steps = 0, produced_nibbles = 0, wanted = size * (8 / data_bits);
  uint32_t word = 0, bits_left = 0;
  while (produced_nibbles < wanted) {
    if (bits_left == 0) {
      word = GBA_MemRead32(stream);
      stream += 4;
      bits_left = 32;
    }
    bool right = (word >> 31) & 1;
    word <<= 1;
    bits_left--;
    uint8_t entry = GBA_MemRead8(node);
    uint32_t child = (node & ~1u) + (entry & 0x3F) * 2 + 2 + (right ? 1 : 0);
    bool leaf = entry & (right ? 0x40 : 0x80);
    if (child - root >= tree_end - root) break;
    if (!leaf) {
      if (++steps > MAX_STEPS_PER_SYMBOL) break;
      node = child;
      continue;
    }
    uint8_t value = GBA_MemRead8(child);
    if (data_bits == 8) {
      out[produced_nibbles++] = value;
    } else {
      uint32_t at = produced_nibbles / 2;
      out[at] |= (uint8_t)((value & 0xF) << ((produced_nibbles & 1) * 4));
      produced_nibbles++;
    }
    node = root;
    steps = 0;
  }
  // A walk that went astray writes only the whole words decoded before it.
  uint32_t words_bytes = produced_nibbles >= wanted ? rounded : (produced_nibbles / (8 / data_bits)) & ~3u;
  for (uint32_t i = 0; i < words_bytes; i += 4) {
    uint32_t v = out[i] | (out[i + 1] << 8) | (out[i + 2] << 16) | ((uint32_t)out[i + 3] << 24);
    GBA_MemWrite32(dst + i, v);
  }
  free(out);
}

static void RLUnComp(bool vram) {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t src = s.R[0], dst = s.R[1];
  uint32_t header = GBA_MemRead32(src);
  uint32_t size = header >> 8, room = RoomInRegion(dst);
  uint32_t in = src + 4, written = 0, produced = 0;
  uint8_t low = 0;
  auto put = [&](uint8_t byte) {
    // A run is written whole even past the size, but never past the room left.
    if (produced < room) {
      if (!vram) {
        GBA_MemWrite8(dst + produced, byte);
      } else if (produced & 1) {
        GBA_MemWrite16(dst + produced - 1, (uint16_t)(low | (byte << 8)));
      } else {
        low = byte;
      }
    }
    produced++;
  };
  while (written < size && produced < room) {
    uint8_t flag = GBA_MemRead8(in++);
    if (flag & 0x80) {
      uint32_t length = (flag & 0x7F) + 3;
      uint8_t value = GBA_MemRead8(in++);
      for (uint32_t k = 0; k < length; k++) put(value);
      written += length;
    } else {
      uint32_t length = (flag & 0x7F) + 1;
      for (uint32_t k = 0; k < length; k++) put(GBA_MemRead8(in++));
      written += length;
    }
  }
}

static void Diff8bitUnFilter(bool vram) {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t src = s.R[0], dst = s.R[1];
  uint32_t size = GBA_MemRead32(src) >> 8, room = RoomInRegion(dst);
  uint32_t in = src + 4;
  uint8_t value = GBA_MemRead8(in++);
  if (!vram) {
    uint32_t total = size > 2 ? size : 2;  // the first byte and at least one more
    if (total > room) total = room;
    for (uint32_t i = 0; i < total; i++) {
      if (i) value = (uint8_t)(value + GBA_MemRead8(in++));
      GBA_MemWrite8(dst + i, value);
    }
    return;
  }
  // Pairs of consecutive values, low byte first; a final odd value is not written.
  uint32_t total = size < room ? size : room;
  uint8_t pair_low = 0;
  for (uint32_t i = 0; i < total; i++) {
    if (i) value = (uint8_t)(value + GBA_MemRead8(in++));
    if (i & 1)
      GBA_MemWrite16(dst + i - 1, (uint16_t)(pair_low | (value << 8)));
    else
      pair_low = value;
  }
}

static void Diff16bitUnFilter() {
  GBA_CPURegisters& s = GBA_CPUState;
  uint32_t src = s.R[0], dst = s.R[1];
  uint32_t size = GBA_MemRead32(src) >> 8, room = RoomInRegion(dst);
  uint32_t values = size > 4 ? size / 2 : 2;  // the first value and at least one more
  if (values > room / 2) values = room / 2;
  uint32_t in = src + 4;
  uint16_t value = GBA_MemRead16(in);
  in += 2;
  for (uint32_t i = 0; i < values; i++) {
    if (i) {
      value = (uint16_t)(value + GBA_MemRead16(in));
      in += 2;
    }
    GBA_MemWrite16(dst + 2 * i, value);
  }
}

// ----------------------------------------------------------------------------------

void GBA_SWI(int number) {
  GBA_CPURegisters& s = GBA_CPUState;
  switch (number) {
    case 0x00:
      SoftReset();
      GBA_BiosLastOpcode = GBA_BIOS_OPCODE_AFTER_STARTUP;
      return;
    case 0x01:
      RegisterRamReset(s.R[0]);
      break;
    case 0x02:
      GBA_MemWrite8(0x04000000u | GBA_IO_HALTCNT, 0x00);
      break;
    case 0x03:
      GBA_MemWrite8(0x04000000u | GBA_IO_HALTCNT, 0x80);
      break;
    case 0x04:
      Debug_ErrorMsg("GBA_SWI(): SWI 0x04 mustn't get here.");
      break;
    case 0x05:
      Debug_ErrorMsg("GBA_SWI(): SWI 0x05 mustn't get here.");
      break;
    case 0x06:
      if (s.R[1] == 0) {
        Debug_DebugMsg("SWI 0x06: Division by 0");
        break;
      }
      Divide((int32_t)s.R[0], (int32_t)s.R[1]);
      break;
    case 0x07:
      if (s.R[0] == 0) {
        Debug_DebugMsg("SWI 0x07: Division by 0");
        break;
      }
      Divide((int32_t)s.R[1], (int32_t)s.R[0]);
      break;
    case 0x08:
      s.R[0] = SquareRoot(s.R[0]) & 0xFFFF;
      break;
    case 0x09:
      s.R[0] = ArcTan((int32_t)s.R[0]);
      break;
    case 0x0A:
      s.R[0] = ArcTan2((int16_t)s.R[0], (int16_t)s.R[1]);
      break;
    case 0x0B:
      CpuSet(false);
      break;
    case 0x0C:
      CpuSet(true);
      break;
    case 0x0D:
      s.R[0] = 0xBAAE187F;
      break;
    case 0x0E:
      BgAffineSet();
      break;
    case 0x0F:
      ObjAffineSet();
      break;
    case 0x10:
      BitUnPack();
      break;
    case 0x11:
      LZ77UnComp(false);
      break;
    case 0x12:
      LZ77UnComp(true);
      break;
    case 0x13:
      HuffUnComp();
      break;
    case 0x14:
      RLUnComp(false);
      break;
    case 0x15:
      RLUnComp(true);
      break;
    case 0x16:
      Diff8bitUnFilter(false);
      break;
    case 0x17:
      Diff8bitUnFilter(true);
      break;
    case 0x18:
      Diff16bitUnFilter();
      break;
    case 0x19: {
      uint16_t bias = GBA_IOReg(GBA_IO_SOUNDBIAS);
      GBA_MemWrite16(0x04000000u | GBA_IO_SOUNDBIAS, (uint16_t)((bias & 0xFC00) | (s.R[0] ? 0x200 : 0)));
      break;
    }
    case 0x26:
      SoftReset();
      RegisterRamReset(0xFF);
      s.R[0] = 0xFF;
      s.R[14] = 0;
      s.R[15] = 0u - 4;  // the reset vector, completed by the caller's increment
      GBA_IORegisterWrite16(0x04000000u | GBA_IO_TM0CNT_L, 0xFF6F);
      return;
    case 0x27:
      GBA_MemWrite8(0x04000000u | GBA_IO_HALTCNT, (uint8_t)s.R[2]);
      break;
    default:
      Debug_ErrorMsg(
          "SWI 0x%02X -- Not emulated!!\nPlease, get a GBA BIOS file, name it \"gba_bios.bin\" and place it "
          "in \"bios\" folder.",
          number);
      GBA_CPUExitRequest = true;
      return;
  }
  GBA_BiosLastOpcode = GBA_BIOS_OPCODE_AFTER_SWI;
}
