// Writes the seed corpora of the fuzz targets: small valid inputs of every kind the
// targets read, so fuzzing starts from inputs that get deep into each decoder.
//   fuzz_make_seeds OUTDIR    writes OUTDIR/<target>/<name>
// The GB and GBA cartridges carry short programs (assembled here by hand) that drive
// the video, controllers, timers, sound, link port, SGB packets, DMA, the BIOS
// functions and the backup chips.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gb/gb.h"
#include "gba/gba.h"
#include "shell/bindings.h"
#include "shell/config.h"
#include "shell/settings.h"
#include "tests/fuzz/fuzz_support.h"

typedef std::vector<uint8_t> Bytes;

static std::string out_dir;

static void put(const std::string& target, const std::string& name, const Bytes& data) {
  std::string dir = out_dir + "/" + target;
  mkdir(dir.c_str(), 0755);
  Fuzz_WriteFile(dir + "/" + name, data);
}

static Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

static void le(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

// ---------------------------------------------------------------------------
// A small SM83 assembler: bytes, labels and the jumps between them.

struct GBAsm {
  uint16_t origin;
  Bytes code;
  std::map<std::string, uint16_t> labels;
  std::vector<std::pair<size_t, std::string>> rel_fixups, abs_fixups;

  explicit GBAsm(uint16_t org = 0x150) : origin(org) {}
  uint16_t here() const { return (uint16_t)(origin + code.size()); }
  GBAsm& b(std::initializer_list<int> bytes) {
    for (int x : bytes) code.push_back((uint8_t)x);
    return *this;
  }
  GBAsm& label(const std::string& name) {
    labels[name] = here();
    return *this;
  }
  GBAsm& jr(int opcode, const std::string& target) {  // 0x18 JR, 0x20 NZ, 0x28 Z, 0x30 NC, 0x38 C
    code.push_back((uint8_t)opcode);
    rel_fixups.push_back({code.size(), target});
    code.push_back(0);
    return *this;
  }
  GBAsm& jp(int opcode, const std::string& target) {  // 0xC3 JP, 0xCD CALL
    code.push_back((uint8_t)opcode);
    abs_fixups.push_back({code.size(), target});
    code.push_back(0);
    code.push_back(0);
    return *this;
  }
  GBAsm& ld_a(int n) { return b({0x3E, n}); }
  GBAsm& ldh_w(int reg) { return b({0xE0, reg}); }  // LDH (reg),A
  GBAsm& ldh_r(int reg) { return b({0xF0, reg}); }  // LDH A,(reg)
  GBAsm& io(int reg, int value) { return ld_a(value).ldh_w(reg); }
  GBAsm& st(uint16_t address) { return b({0xEA, address & 0xFF, address >> 8}); }  // LD (nn),A
  GBAsm& ld(uint16_t address) { return b({0xFA, address & 0xFF, address >> 8}); }  // LD A,(nn)
  GBAsm& hl(uint16_t v) { return b({0x21, v & 0xFF, v >> 8}); }
  GBAsm& bc(uint16_t v) { return b({0x01, v & 0xFF, v >> 8}); }
  GBAsm& de(uint16_t v) { return b({0x11, v & 0xFF, v >> 8}); }
  // Fills BC bytes from HL on with A + the low byte of the address.
  GBAsm& fill(uint16_t start, uint16_t count, int salt, const std::string& name) {
    hl(start).bc(count).label(name).b({0x7D, 0xC6, salt, 0x22, 0x0B, 0x78, 0xB1}).jr(0x20, name);
    return *this;
  }
  GBAsm& wait_vblank(const std::string& name) {
    return label(name).ldh_r(0x44).b({0xFE, 144}).jr(0x20, name);
  }
  Bytes finish() {
    for (auto& f : rel_fixups) code[f.first] = (uint8_t)(labels.at(f.second) - (origin + f.first + 1));
    for (auto& f : abs_fixups) {
      uint16_t a = labels.at(f.second);
      code[f.first] = (uint8_t)a;
      code[f.first + 1] = (uint8_t)(a >> 8);
    }
    return code;
  }
};

// The RETI at every interrupt vector, so handlers return at once.
static void gb_vectors(Bytes& rom) {
  for (int v = 0x40; v <= 0x60; v += 8) rom[v] = 0xD9;
  Fuzz_GBFixChecksums(rom);
}

static Bytes gb_program_video() {
  GBAsm a;
  a.b({0xF3, 0x31, 0xFE, 0xFF});  // DI; LD SP,FFFE
  a.wait_vblank("vb").io(0x40, 0x00);
  a.fill(0x8000, 0x1800, 0x11, "tiles").fill(0x9800, 0x0800, 0x00, "maps").fill(0xFE00, 0xA0, 0x08, "oam");
  a.io(0x47, 0xE4).io(0x48, 0xD2).io(0x49, 0x1B).io(0x4A, 0x20).io(0x4B, 0x50).io(0x45, 0x40).io(0x41, 0x78);
  a.io(0x40, 0xF7).io(0xFF, 0x03).b({0xFB});  // LCD on with window and 8x16 sprites; IE VBlank+STAT; EI
  a.label("loop").b({0x76, 0x00}).ldh_r(0x43).b({0x3C}).ldh_w(0x43).ldh_r(0x42).b({0x3D}).ldh_w(0x42);
  a.io(0x00, 0x20).ldh_r(0x00).io(0x00, 0x10).ldh_r(0x00).io(0x00, 0x30);
  a.ldh_r(0x44).b({0xE6, 0x07, 0xC6, 0xF0}).ldh_w(0x40);  // LCDC bits vary with LY
  a.jr(0x18, "loop");
  return a.finish();
}

static Bytes gb_program_mbc() {
  GBAsm a;
  a.b({0xF3, 0x31, 0xFE, 0xFF, 0x06, 0x00});  // DI; LD SP; LD B,0
  a.label("loop");
  a.ld_a(0x0A).st(0x0000);
  a.b({0x78}).st(0x2000).b({0x78, 0xE6, 0x01}).st(0x3000);
  a.b({0x78, 0xE6, 0x03}).st(0x4000).b({0x78, 0xE6, 0x01}).st(0x6000);
  a.hl(0xA000).b({0x78, 0x22, 0x22}).ld(0xA000).ld(0x4000).ld(0x7FFF).st(0xB000).ld(0xBFFF);
  // The clock registers, latched (MBC3) and the camera's register mode.
  a.b({0x78, 0xE6, 0x07, 0xC6, 0x08}).st(0x4000).ld_a(0).st(0x6000).ld_a(1).st(0x6000).ld(0xA000).st(0xA000);
  a.ld_a(0x10).st(0x4000).b({0x78}).st(0xA000).ld(0xA000);
  // MBC7: accelerometer latch and reads, EEPROM lines.
  a.ld_a(0x40).st(0x4000).ld_a(0x55).st(0xA000).ld_a(0xAA).st(0xA010).ld(0xA020).ld(0xA030).ld(0xA040);
  a.b({0x78}).st(0xA080).ld(0xA080);
  a.b({0x04}).jr(0x18, "loop");  // INC B
  return a.finish();
}

static Bytes printer_session() {
  Bytes s = Fuzz_PrinterPacket(0x01, 0, {});
  Bytes tiles(640);
  for (size_t i = 0; i < tiles.size(); i++) tiles[i] = (uint8_t)(i * 7 + (i >> 4));
  for (int n = 0; n < 2; n++) s = cat({s, Fuzz_PrinterPacket(0x04, 0, tiles)});
  s = cat({s, Fuzz_PrinterPacket(0x04, 1, {0x83, 0xFF, 0x01, 0xAA, 0x55, 0x85, 0x0F, 0x03, 1, 2, 3, 4})});
  s = cat({s, Fuzz_PrinterPacket(0x04, 0, {}), Fuzz_PrinterPacket(0x02, 0, {0x01, 0x13, 0xE4, 0x40}),
           Fuzz_PrinterPacket(0x0F, 0, {})});
  return s;
}

// Sends the table at 0x4000 (length in the first two bytes) over the link port.
static Bytes gb_program_serial() {
  GBAsm a;
  a.b({0xF3, 0x31, 0xFE, 0xFF});
  a.hl(0x4000).b({0x4E, 0x23, 0x46, 0x23});  // LD C,(HL+); LD B,(HL+)
  a.label("byte").b({0x2A}).ldh_w(0x01).io(0x02, 0x81);
  a.label("wait").ldh_r(0x02).b({0xCB, 0x7F}).jr(0x20, "wait").ldh_r(0x01);
  a.b({0x0B, 0x78, 0xB1}).jr(0x20, "byte");
  a.io(0x02, 0x80);  // an external-clock transfer that never completes
  a.label("end").jr(0x18, "end");
  return a.finish();
}

static void sgb_packet(Bytes& table, std::initializer_list<int> bytes) {
  if (bytes.size() > 16) {
    fprintf(stderr, "fuzz_make_seeds: an SGB packet of %zu bytes\n", bytes.size());
    exit(1);
  }
  Bytes p(16, 0);
  size_t i = 0;
  for (int x : bytes) p[i++] = (uint8_t)x;
  table.insert(table.end(), p.begin(), p.end());
}

static Bytes sgb_packets() {
  Bytes t;
  sgb_packet(t, {0x11 << 3 | 1, 0x01});  // MLT_REG 2 players
  sgb_packet(
      t, {0x00 << 3 | 1, 0xFF, 0x7F, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0x10, 0x42, 0x08, 0x21, 0x00, 0x00});
  sgb_packet(t, {0x01 << 3 | 1, 0x00, 0x00, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33});  // PAL23
  sgb_packet(t, {0x04 << 3 | 2, 0x03, 0x07, 0x1B, 0x02, 0x02, 0x10, 0x0E, 0x01, 0x05, 0x00, 0x00, 0x13, 0x11,
                 0x06, 0x2A});
  sgb_packet(t, {0x05, 0x03, 0x03, 0x08, 0x08, 0x00, 0x00});                             // its second packet
  sgb_packet(t, {0x05 << 3 | 1, 0x04, 0x81, 0x23, 0xC5, 0x1F});                          // ATTR_LIN
  sgb_packet(t, {0x06 << 3 | 1, 0x5B, 0x09});                                            // ATTR_DIV
  sgb_packet(t, {0x07 << 3 | 1, 0x12, 0x10, 0x08, 0x00, 0x01, 0x1B, 0xE4, 0x55, 0xAA});  // ATTR_CHR
  sgb_packet(t, {0x0B << 3 | 1});                                                        // PAL_TRN
  sgb_packet(t, {0x0A << 3 | 1, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0xFF, 0x01, 0xC1});  // PAL_SET
  sgb_packet(t, {0x13 << 3 | 1, 0x00});                                                  // CHR_TRN low
  sgb_packet(t, {0x13 << 3 | 1, 0x01});                                                  // CHR_TRN high
  sgb_packet(t, {0x14 << 3 | 1});                                                        // PCT_TRN
  sgb_packet(t, {0x15 << 3 | 1});                                                        // ATTR_TRN
  sgb_packet(t, {0x16 << 3 | 1, 0x43});                                                  // ATTR_SET
  sgb_packet(t, {0x17 << 3 | 1, 0x02});                                                  // MASK_EN
  sgb_packet(t, {0x18 << 3 | 1, 0x03, 0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0xFF, 0x01});  // OBJ_TRN
  sgb_packet(t, {0x0F << 3 | 1, 0x00, 0x1F, 0x00, 0x0B, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});  // DATA_SND
  sgb_packet(t, {0x10 << 3 | 1, 0x00, 0x08, 0x00});                                           // DATA_TRN
  sgb_packet(t, {0x0C << 3 | 1, 0x01});                                                       // ATRC_EN
  sgb_packet(t, {0x0D << 3 | 1, 0x02});                                                       // TEST_EN
  sgb_packet(t, {0x0E << 3 | 1, 0x01});        // ICON_EN (no disable)
  sgb_packet(t, {0x08 << 3 | 1, 0x01});        // SOUND
  sgb_packet(t, {0x12 << 3 | 1});              // JUMP
  sgb_packet(t, {0x1A << 3 | 1, 0xDE, 0xAD});  // unknown
  sgb_packet(t, {0x11 << 3 | 1, 0x03});        // MLT_REG 4 players
  return t;
}

// Sends the packets at 0x4000 (count in the first byte) through P1, after putting a
// transfer-ready picture on the screen.
static Bytes gb_program_sgb() {
  GBAsm a;
  a.b({0xF3, 0x31, 0xFE, 0xFF});
  a.wait_vblank("vb").io(0x40, 0x00).fill(0x8000, 0x1000, 0x5A, "tiles");
  a.hl(0x9800).b({0xAF}).label("map").b({0x22, 0x3C}).jr(0x20, "map");  // 256 map entries 0-255
  a.io(0x47, 0xE4).io(0x40, 0x91);
  a.hl(0x4000).b({0x4E, 0x23});                                   // LD C,(HL+): packet count
  a.label("packet").io(0x00, 0x00).io(0x00, 0x30).b({0x16, 16});  // reset; LD D,16
  a.label("byte").b({0x2A, 0x5F, 0x06, 8});                       // LD A,(HL+); LD E,A; LD B,8
  a.label("bit").b({0x7B, 0xE6, 0x01}).ld_a(0x20).jr(0x28, "zero").ld_a(0x10);
  // JR Z used the flags of AND 1 (LD A,n keeps them).
  a.label("zero").ldh_w(0x00).io(0x00, 0x30).b({0xCB, 0x3B, 0x05}).jr(0x20, "bit");  // SRL E; DEC B
  a.b({0x15}).jr(0x20, "byte");                                                      // DEC D
  a.io(0x00, 0x20).io(0x00, 0x30).b({0x0D}).jr(0x20, "packet");                      // stop bit; DEC C
  a.label("players").io(0x00, 0x30).ldh_r(0x00).io(0x00, 0x20).ldh_r(0x00).io(0x00, 0x10).ldh_r(0x00);
  a.b({0x76, 0x00}).jr(0x18, "players");
  return a.finish();
}

static Bytes gb_program_gbc() {
  GBAsm a;
  a.b({0xF3, 0x31, 0xFE, 0xFF});
  a.wait_vblank("vb").io(0x40, 0x00);
  a.io(0x4F, 0x01).fill(0x9800, 0x0400, 0x0F, "attrs").fill(0x8000, 0x0800, 0x21, "tiles1").io(0x4F, 0x00);
  a.fill(0x8000, 0x1000, 0x33, "tiles0").fill(0xFE00, 0xA0, 0x10, "oam");
  a.io(0x68, 0x80).b({0x06, 64}).label("bgpal").b({0x78}).ldh_w(0x69).b({0x05}).jr(0x20, "bgpal");
  a.io(0x6A, 0x80).b({0x06, 64}).label("objpal").b({0x78, 0x07}).ldh_w(0x6B).b({0x05}).jr(0x20, "objpal");
  a.io(0x70, 0x03).ld_a(0x77).st(0xD000).ld(0xD000).io(0x70, 0x00).ld(0xD000);
  // General HDMA from ROM, then H-blank HDMA with the LCD on.
  a.io(0x51, 0x40).io(0x52, 0x00).io(0x53, 0x00).io(0x54, 0x00).io(0x55, 0x0F);
  a.io(0x40, 0x93).io(0x51, 0x41).io(0x52, 0x00).io(0x53, 0x10).io(0x54, 0x00).io(0x55, 0x87);
  a.io(0x6C, 0x00).io(0x72, 0x12).io(0x73, 0x34).io(0x75, 0x70).ldh_r(0x76).ldh_r(0x77).ldh_r(0x55);
  a.io(0x4D, 0x01).b({0x10, 0x00});  // speed switch
  a.io(0xFF, 0x01).b({0xFB});
  a.label("loop").b({0x76, 0x00}).ldh_r(0x4D).b({0xE6, 0x80}).ldh_w(0x4F).ldh_r(0x43).b({0x3C}).ldh_w(0x43);
  a.jr(0x18, "loop");
  return a.finish();
}

static Bytes gb_program_sound() {
  GBAsm a;
  a.b({0xF3, 0x31, 0xFE, 0xFF});
  a.io(0x26, 0x80).io(0x24, 0x77).io(0x25, 0xFF);
  a.fill(0xFF30, 16, 0x4C, "wave");
  a.io(0x10, 0x15).io(0x11, 0x80).io(0x12, 0xF3).io(0x13, 0x00).io(0x14, 0x87);
  a.io(0x16, 0x40).io(0x17, 0xA1).io(0x18, 0x40).io(0x19, 0xC6);
  a.io(0x1A, 0x80).io(0x1B, 0x10).io(0x1C, 0x20).io(0x1D, 0x00).io(0x1E, 0x87);
  a.io(0x20, 0x00).io(0x21, 0xF1).io(0x22, 0x55).io(0x23, 0x80);
  a.b({0x06, 0x00}).label("loop").wait_vblank("vb").label("vb2").ldh_r(0x44).b({0xFE, 145}).jr(0x20, "vb2");
  a.b({0x04, 0x78}).ldh_w(0x13).b({0xE6, 0x3F}).ldh_w(0x21).b({0x78, 0xE6, 0x0F}).jr(0x20, "keep");
  a.io(0x14, 0x87).io(0x1E, 0x87).io(0x23, 0x80).io(0x22, 0x0B).io(0x12, 0x08).io(0x17, 0x00);
  a.b({0x78, 0xE6, 0x3F}).jr(0x20, "keep").io(0x26, 0x00).io(0x26, 0x80);
  a.label("keep").ldh_r(0x26).ldh_r(0x14).ldh_r(0x30);
  a.jr(0x18, "loop");
  return a.finish();
}

static Bytes gb_program_timer() {
  GBAsm a;
  a.b({0xF3, 0x31, 0xFE, 0xFF});
  a.io(0x06, 0xF0).io(0x05, 0xF0).io(0x07, 0x05).io(0xFF, 0x0D).io(0x0F, 0x00).b({0xFB});
  a.io(0x02, 0x80).io(0x01, 0x55);
  a.label("loop")
      .b({0x76, 0x00})
      .ldh_r(0x04)
      .ldh_w(0x04)
      .ldh_r(0x07)
      .b({0x3C, 0xE6, 0x07, 0xF6, 0x04})
      .ldh_w(0x07);
  a.io(0x46, 0xC0).ldh_r(0x0F).io(0x02, 0x81);
  a.jr(0x18, "loop");
  return a.finish();
}

static void gb_rom_seeds() {
  const uint8_t auto_printer = 0x06, auto_no_link = 0x0E;
  auto seed = [](const std::string& name, uint8_t settings, Bytes rom) {
    gb_vectors(rom);
    put("gb_rom", name, cat({{settings}, rom}));
  };
  seed("video_dmg", auto_printer | 0x20, Fuzz_GBRom(0x00, 0x00, 0x00, gb_program_video()));
  seed("video_gbc", auto_printer, Fuzz_GBRom(0x00, 0x00, 0x00, gb_program_video(), 0x80));
  seed("video_gbp_reset", 0x01 | 0x10, Fuzz_GBRom(0x00, 0x00, 0x00, gb_program_video()));
  struct {
    const char* name;
    uint8_t type, ram;
  } mbcs[] = {{"mbc1", 0x03, 0x03},   {"mbc2", 0x06, 0x00}, {"mbc3_rtc", 0x10, 0x03},
              {"mbc3", 0x13, 0x02},   {"mbc5", 0x1B, 0x04}, {"mbc5_rumble", 0x1E, 0x03},
              {"mbc6", 0x20, 0x03},   {"mbc7", 0x22, 0x00}, {"mmm01", 0x0D, 0x03},
              {"camera", 0xFC, 0x04}, {"huc1", 0xFF, 0x03}, {"rom_ram", 0x09, 0x01}};
  for (auto& m : mbcs) {
    Bytes rom = Fuzz_GBRom(m.type, 0x02, m.ram, gb_program_mbc());
    for (size_t bank = 1; bank < rom.size() / 0x4000; bank++) rom[bank * 0x4000] = (uint8_t)bank;
    seed(std::string("mbc_") + m.name, auto_no_link | 0x40, rom);
  }
  Bytes serial = Fuzz_GBRom(0x00, 0x00, 0x00, gb_program_serial());
  Bytes session = printer_session();
  serial[0x4000] = (uint8_t)session.size();
  serial[0x4001] = (uint8_t)(session.size() >> 8);
  memcpy(&serial[0x4002], session.data(), session.size());
  seed("printer", auto_printer, serial);
  Bytes sgb = Fuzz_GBRom(0x00, 0x00, 0x00, gb_program_sgb(), 0x00, true);
  Bytes packets = sgb_packets();
  sgb[0x4000] = (uint8_t)(packets.size() / 16);
  memcpy(&sgb[0x4001], packets.data(), packets.size());
  seed("sgb", auto_no_link, sgb);
  seed("sgb2", 0x03 | 0x08, sgb);
  seed("gbc", auto_no_link, Fuzz_GBRom(0x19, 0x00, 0x00, gb_program_gbc(), 0xC0));
  seed("gbc_as_gba", 0x05 | 0x08, Fuzz_GBRom(0x19, 0x00, 0x00, gb_program_gbc(), 0xC0));
  seed("sound", auto_no_link, Fuzz_GBRom(0x00, 0x00, 0x00, gb_program_sound()));
  seed("timer_serial", auto_no_link | 0xE0, Fuzz_GBRom(0x00, 0x00, 0x00, gb_program_timer()));
}

// ---------------------------------------------------------------------------
// A small ARM assembler: the few instructions the seed programs need.

struct ArmAsm {
  std::vector<uint32_t> code;
  std::map<std::string, size_t> labels;
  std::vector<std::pair<size_t, std::string>> fixups;  // branch word index, target

  ArmAsm& w(uint32_t word) {
    code.push_back(word);
    return *this;
  }
  ArmAsm& label(const std::string& name) {
    labels[name] = code.size();
    return *this;
  }
  // rd = any 32-bit constant (MOV and up to three ORRs).
  ArmAsm& imm(int rd, uint32_t v) {
    w(0xE3A00000u | rd << 12 | (v & 0xFF));
    for (int k = 1; k < 4; k++) {
      uint32_t byte = (v >> (8 * k)) & 0xFF;
      if (byte) w(0xE3800000u | rd << 16 | rd << 12 | (uint32_t)((16 - 4 * k) & 15) << 8 | byte);
    }
    return *this;
  }
  ArmAsm& str(int rd, int rn, int off) { return w(0xE5800000u | rn << 16 | rd << 12 | off); }
  ArmAsm& strh(int rd, int rn, int off) {
    return w(0xE1C000B0u | rn << 16 | rd << 12 | (off & 0xF0) << 4 | (off & 0xF));
  }
  ArmAsm& strb(int rd, int rn, int off) { return w(0xE5C00000u | rn << 16 | rd << 12 | off); }
  ArmAsm& ldr(int rd, int rn, int off) { return w(0xE5900000u | rn << 16 | rd << 12 | off); }
  ArmAsm& ldrh(int rd, int rn, int off) {
    return w(0xE1D000B0u | rn << 16 | rd << 12 | (off & 0xF0) << 4 | (off & 0xF));
  }
  ArmAsm& ldrb(int rd, int rn, int off) { return w(0xE5D00000u | rn << 16 | rd << 12 | off); }
  ArmAsm& add(int rd, int rn, int v) { return w(0xE2800000u | rn << 16 | rd << 12 | v); }
  ArmAsm& subs(int rd, int rn, int v) { return w(0xE2500000u | rn << 16 | rd << 12 | v); }
  ArmAsm& cmp(int rn, int v) { return w(0xE3500000u | rn << 16 | v); }
  ArmAsm& swi(int n) { return w(0xEF000000u | n << 16); }
  ArmAsm& bx(int rn) { return w(0xE12FFF10u | rn); }
  ArmAsm& branch(uint32_t cond_op, const std::string& target) {  // 0xEA B, 0x1A BNE, 0x0A BEQ, 0xEB BL
    fixups.push_back({code.size(), target});
    return w(cond_op << 24);
  }
  // Word stores of `value` to `count` words from `address` (r0 address, r1 value, r2 count).
  ArmAsm& fill_words(uint32_t address, uint32_t value, uint32_t count, const std::string& name) {
    imm(0, address).imm(1, value).imm(2, count).label(name);
    w(0xE4801004u);      // STR r1,[r0],#4
    w(0xE2811B01u | 0);  // ADD r1,r1,#0x400 (varies the pattern)
    subs(2, 2, 1).branch(0x1A, name);
    return *this;
  }
  std::vector<uint32_t> finish() {
    for (auto& f : fixups) {
      int32_t offset = (int32_t)labels.at(f.second) - (int32_t)f.first - 2;
      code[f.first] |= (uint32_t)offset & 0xFFFFFF;
    }
    return code;
  }
};

// I/O writes: r0 = 0x04000000 first.
static ArmAsm& io16(ArmAsm& a, int offset, uint32_t value) {
  a.imm(1, value);
  if (offset < 0x100) return a.strh(1, 0, offset);
  a.imm(2, 0x04000000u + offset);
  return a.strh(1, 2, 0);
}
static ArmAsm& io32(ArmAsm& a, int offset, uint32_t value) {
  a.imm(1, value).imm(2, 0x04000000u + offset);
  return a.str(1, 2, 0);
}

static std::vector<uint32_t> gba_program_video() {
  ArmAsm a;
  a.fill_words(0x05000000, 0x7FFF1234, 0x100, "pal").fill_words(0x06000000, 0x01234567, 0x6000, "vram");
  a.fill_words(0x07000000, 0x00400020, 0x100, "oam");
  a.imm(0, 0x04000000);
  io16(a, 0x08, 0x0080);
  io16(a, 0x0A, 0x4185);
  io16(a, 0x0C, 0x8A0E);
  io16(a, 0x0E, 0xC313);
  io16(a, 0x20, 0x00F0);
  io16(a, 0x26, 0x0110);
  io16(a, 0x40, 0x10A0);
  io16(a, 0x44, 0x2080);
  io16(a, 0x48, 0x3F1F);
  io16(a, 0x4A, 0x1B3D);
  io16(a, 0x4C, 0x2121);
  io16(a, 0x50, 0x3E41);
  io16(a, 0x52, 0x0A06);
  io16(a, 0x54, 0x0008);
  a.imm(4, 0);
  a.label("frame").imm(0, 0x04000000);
  a.label("wait").ldrh(1, 0, 0x06).cmp(1, 160).branch(0x1A, "wait");
  // DISPCNT: every mode in turn with all layers, windows and sprites.
  a.add(4, 4, 1).w(0xE2041007u).w(0xE3811C7Fu).w(0xE3811040u).strh(1, 0, 0x00);  // AND r1,r4,#7; ORR ...
  a.strh(4, 0, 0x10).strh(4, 0, 0x16).w(0xE1A01204u).str(1, 0, 0x28);            // MOV r1,r4,LSL #4
  a.label("leave").ldrh(1, 0, 0x06).cmp(1, 160).branch(0x0A, "leave");
  a.branch(0xEA, "frame");
  return a.finish();
}

// Timers, DMA and interrupts; the handler acknowledges IF and tells VBlankIntrWait.
static std::vector<uint32_t> gba_program_irq() {
  ArmAsm a;
  a.branch(0xEA, "main");
  a.label("handler").imm(0, 0x04000200).ldrh(1, 0, 2).strh(1, 0, 2);
  a.imm(0, 0x03007FF8).ldrh(2, 0, 0).w(0xE1822001u).strh(2, 0, 0).bx(14);  // ORR r2,r2,r1
  a.label("main");
  a.imm(0, 0x03007FFC).imm(1, 0x080000C4).str(1, 0, 0);  // the handler (word 1 of the code)
  a.imm(0, 0x04000000);
  io16(a, 0x00, 0x0403);
  io16(a, 0x04, 0x1038);
  io32(a, 0xD4, 0x08000000);
  io32(a, 0xD8, 0x06000000);
  io32(a, 0xDC, 0x84000800);  // DMA3: 0x800 words, 32-bit, on
  io32(a, 0xB0, 0x03000000);
  io32(a, 0xB4, 0x04000010);
  io32(a, 0xB8, 0xA2400001);  // DMA0: H-blank repeat into BG0HOFS
  io32(a, 0x100, 0x00C3FF00);
  io32(a, 0x104, 0x00C40000);  // timer 1 counts timer 0's overflows
  io16(a, 0x200, 0x3FFF);
  io16(a, 0x208, 0x0001);
  io16(a, 0x132, 0x43FF);  // keypad interrupt on any key
  a.label("loop").swi(0x05).imm(0, 0x04000000).ldrh(1, 0, 0x06).ldrh(1, 0, 0x130).ldr(1, 0, 0x100);
  io16(a, 0x202, 0xFFFF);
  a.swi(0x02).branch(0xEA, "loop");
  return a.finish();
}

// The host-side BIOS functions on data kept at ROM offset 0x2000 (see gba_bios_data).
static std::vector<uint32_t> gba_program_swis() {
  ArmAsm a;
  struct Call {
    int swi;
    uint32_t r0, r1, r2, r3;
  } calls[] = {
      {0x11, 0x08002000, 0x02000000, 0, 0},
      {0x12, 0x08002000, 0x06000000, 0, 0},
      {0x13, 0x08002100, 0x02001000, 0, 0},
      {0x14, 0x08002200, 0x02002000, 0, 0},
      {0x15, 0x08002200, 0x06004000, 0, 0},
      {0x16, 0x08002300, 0x02003000, 0, 0},
      {0x17, 0x08002300, 0x06005000, 0, 0},
      {0x18, 0x08002300, 0x02004000, 0, 0},
      {0x10, 0x08002400, 0x02005000, 0x08002480, 0},
      {0x0B, 0x08002000, 0x03000000, 0x04000040, 0},
      {0x0C, 0x08002000, 0x03001000, 0x00000040, 0},
      {0x0E, 0x08002500, 0x03002000, 2, 0},
      {0x0F, 0x08002540, 0x07000006, 2, 8},
      {0x06, 0xFFFFFFF9, 2, 0, 0},
      {0x08, 0xFFFFFFFF, 0, 0, 0},
      {0x0A, 0, 0x4000, 0, 0},
      {0x09, 0x2000, 0, 0, 0},
      {0x19, 1, 0, 0, 0},
      {0x0D, 0, 0, 0, 0},
      {0x01, 0x9C, 0, 0, 0},
  };
  // Once, then idle: a loop of large BIOS calls runs for minutes per frame (each call
  // counts only a few clocks), which the ROM target would report as a hang.
  for (const Call& c : calls) a.imm(0, c.r0).imm(1, c.r1).imm(2, c.r2).imm(3, c.r3).swi(c.swi);
  a.label("idle").branch(0xEA, "idle");
  return a.finish();
}

// Compressed streams for the BIOS functions, each valid for its decoder.
static Bytes bios_lz77() {
  Bytes b;
  le(b, 0x10 | 64 << 8, 4);
  b.push_back(0x08);  // fifth unit a reference
  for (uint8_t x : {'A', 'B', 'C', 'D'}) b.push_back(x);
  b.push_back(0xF0);  // length 18, distance 4
  b.push_back(0x03);
  b.push_back('E');
  b.push_back('F');
  b.push_back('G');
  b.push_back(0xFF);  // eight references
  for (int i = 0; i < 8; i++) {
    b.push_back(0x50);
    b.push_back(0x01);
  }
  return b;
}

static Bytes bios_huffman(int bits) {
  // Root with two leaves: bit 0 gives 'a' (0x0A in 4-bit data), bit 1 gives 'b'.
  Bytes b;
  le(b, (uint32_t)bits | 0x20 | 32 << 8, 4);
  b.push_back(1);     // tree size: (1 + 1) * 2 bytes
  b.push_back(0xC0);  // root: both children are data, at offset 0
  b.push_back(bits == 8 ? 'a' : 0x0A);
  b.push_back(bits == 8 ? 'b' : 0x05);
  le(b, 0xA5A5F00F, 4);
  le(b, 0x12345678, 4);
  le(b, 0xFFFF0000, 4);
  le(b, 0x0F0F0F0F, 4);
  le(b, 0xDEADBEEF, 4);
  le(b, 0x00000000, 4);
  le(b, 0xFFFFFFFF, 4);
  le(b, 0x13579BDF, 4);
  return b;
}

static Bytes bios_rl() {
  Bytes b;
  le(b, 0x30 | 40 << 8, 4);
  b.push_back(0x82);  // run of 5
  b.push_back(0x77);
  b.push_back(0x04);  // 5 literals
  for (uint8_t x : {1, 2, 3, 4, 5}) b.push_back(x);
  b.push_back(0xFF);  // run of 130
  b.push_back(0x11);
  return b;
}

static Bytes bios_diff() {
  Bytes b;
  le(b, 0x81 | 32 << 8, 4);
  for (int i = 0; i < 32; i++) b.push_back((uint8_t)(i * 3 + 1));
  return b;
}

static Bytes bios_bitunpack_info(int src_width, int dst_width, uint32_t offset) {
  Bytes b;
  le(b, 16, 2);
  b.push_back((uint8_t)src_width);
  b.push_back((uint8_t)dst_width);
  le(b, offset, 4);
  return b;
}

static Bytes bios_affine() {
  Bytes b;
  for (int i = 0; i < 2; i++) {  // BgAffineSet records
    le(b, 0x1000 * (i + 1), 4);
    le(b, 0x2000, 4);
    le(b, 120, 2);
    le(b, 80, 2);
    le(b, 0x0180, 2);
    le(b, 0x0100, 2);
    le(b, 0x4000 * (i + 1), 2);
    le(b, 0, 2);
  }
  return b;
}

static Bytes bios_obj_affine() {
  Bytes b;
  for (int i = 0; i < 2; i++) {
    le(b, 0x0100, 2);
    le(b, 0x0200, 2);
    le(b, 0x2000 * (i + 1), 2);
    le(b, 0, 2);
  }
  return b;
}

static void place(Bytes& rom, size_t at, const Bytes& data) {
  if (rom.size() < at + data.size()) rom.resize(at + data.size());
  memcpy(&rom[at], data.data(), data.size());
}

static Bytes gba_bios_data_rom(const std::vector<uint32_t>& code) {
  Bytes rom = Fuzz_GBARom(code, nullptr, 0x3000);
  place(rom, 0x2000, bios_lz77());
  place(rom, 0x2100, bios_huffman(8));
  place(rom, 0x2200, bios_rl());
  place(rom, 0x2300, bios_diff());
  place(rom, 0x2400,
        {0x1B, 0xE4, 0x00, 0xFF, 0x81, 0x42, 0x24, 0x18, 0x55, 0xAA, 0x0F, 0xF0, 0x3C, 0xC3, 1, 2});
  place(rom, 0x2480, bios_bitunpack_info(2, 4, 0x80000001));
  place(rom, 0x2500, bios_affine());
  place(rom, 0x2540, bios_obj_affine());
  return rom;
}

// Backup chips: flash command sequences, SRAM bytes, EEPROM requests through DMA 3.
static std::vector<uint32_t> gba_program_flash() {
  ArmAsm a;
  a.imm(5, 0x0E005555).imm(6, 0x0E002AAA).imm(7, 0x0E000000).imm(8, 0xAA).imm(9, 0x55);
  auto command = [&](int value) { a.strb(8, 5, 0).strb(9, 6, 0).imm(1, value).strb(1, 5, 0); };
  command(0x90);
  a.ldrb(1, 7, 0).ldrb(1, 7, 1);
  command(0xF0);
  command(0x80);
  command(0x10);  // chip erase
  a.ldrb(1, 7, 0);
  command(0x80);
  a.strb(8, 5, 0).strb(9, 6, 0).imm(1, 0x30).imm(2, 0x0E001000).strb(1, 2, 0);  // sector erase
  a.imm(4, 0x40).label("program");
  command(0xA0);
  a.strb(4, 7, 0).add(7, 7, 1).subs(4, 4, 1).branch(0x1A, "program");
  command(0xB0);
  a.imm(1, 1).imm(2, 0x0E000000).strb(1, 2, 0);  // bank 1
  command(0xA0);
  a.imm(1, 0x5A).imm(2, 0x0E000123).strb(1, 2, 0).ldrb(1, 2, 0);
  a.label("end").branch(0xEA, "end");
  return a.finish();
}

static std::vector<uint32_t> gba_program_sram() {
  ArmAsm a;
  a.imm(7, 0x0E000000).imm(4, 0x100).label("loop");
  a.strb(4, 7, 0).ldrb(1, 7, 0).add(7, 7, 0x81).subs(4, 4, 1).branch(0x1A, "loop");
  a.imm(2, 0x0E008000).strb(4, 2, 0).ldrb(1, 2, 0).ldrh(1, 2, 0).ldr(1, 2, 0);
  a.label("end").branch(0xEA, "end");
  return a.finish();
}

// An 8 KB EEPROM: a write request of 81 bits, then a read request of 17 bits and the
// 68 bits of the answer, all through DMA 3 from and to IWRAM.
static std::vector<uint32_t> gba_program_eeprom() {
  ArmAsm a;
  // The request bits, one per halfword, at 0x03000000: 1 0 (write), 14 address bits
  // (block 3), 64 data bits (alternating), stop 0.
  a.imm(0, 0x03000000).imm(1, 1).strh(1, 0, 0).imm(1, 0).strh(1, 0, 2);
  a.imm(3, 2).imm(4, 80).label("bits");
  a.w(0xE2041001u).w(0xE18010B3u).add(3, 3, 2).subs(4, 4, 1).branch(0x1A, "bits");  // AND r1,r4,#1; STRH
                                                                                    // r1,[r0,r3]
  a.imm(0, 0x04000000);
  io32(a, 0xD4, 0x03000000);
  io32(a, 0xD8, 0x0D000000);
  io32(a, 0xDC, 0x80000051);                                   // 81 units, 16-bit, on
  a.imm(0, 0x03000200).imm(1, 1).strh(1, 0, 0).strh(1, 0, 2);  // read request: 1 1, address, stop
  a.imm(0, 0x04000000);
  io32(a, 0xD4, 0x03000200);
  io32(a, 0xD8, 0x0D000000);
  io32(a, 0xDC, 0x80000011);
  io32(a, 0xD4, 0x0D000000);
  io32(a, 0xD8, 0x03000400);
  io32(a, 0xDC, 0x80000044);  // 68 units back
  a.imm(2, 0x0D000000).ldrh(1, 2, 0);
  a.label("end").branch(0xEA, "end");
  return a.finish();
}

// Thumb code: entered with BX, arithmetic, memory, a loop and an SWI.
static std::vector<uint32_t> gba_program_thumb() {
  ArmAsm a;
  a.imm(0, 0x080000C0 + 4 * 8 + 1);  // the Thumb code after these 8 words (r0 imm takes 4)
  a.bx(0).w(0).w(0).w(0);
  while (a.code.size() < 8) a.w(0);
  const uint16_t thumb[] = {
      0x2001,          // MOV r0,#1
      0x2164,          // MOV r1,#100
      0x4A07,          // LDR r2,[pc,#28] -> 0x03000000
      0x1840,          // loop: ADD r0,r0,r1
      0x0043,          // LSL r3,r0,#1
      0x6013,          // STR r3,[r2]
      0x8053,          // STRH r3,[r2,#2]
      0x6814,          // LDR r4,[r2]
      0x4058,          // EOR r0,r3
      0xB418,          // PUSH {r3,r4}
      0xBC18,          // POP {r3,r4}
      0x3901,          // SUB r1,#1
      0xD1F5,          // BNE loop
      0xDF06,          // SWI 6 (Div)
      0xDF08,          // SWI 8 (Sqrt)
      0xE7FE,          // B .
      0x0000, 0x0000,  // padding to the literal
      0x0000, 0x0300,  // 0x03000000
  };
  for (size_t i = 0; i < sizeof thumb / sizeof thumb[0]; i += 2) a.w(thumb[i] | (uint32_t)thumb[i + 1] << 16);
  return a.finish();
}

static std::vector<uint32_t> gba_program_sound() {
  ArmAsm a;
  a.imm(0, 0x04000000);
  io16(a, 0x84, 0x0080);
  io16(a, 0x80, 0xFF77);
  io16(a, 0x82, 0x0B0E);
  io16(a, 0x60, 0x0015);
  io16(a, 0x62, 0xF380);
  io16(a, 0x64, 0x8600);
  io16(a, 0x68, 0xA140);
  io16(a, 0x6C, 0xC600);
  io16(a, 0x70, 0x00C0);
  io32(a, 0x90, 0x01234567);
  io32(a, 0x94, 0x89ABCDEF);
  io16(a, 0x72, 0x2000);
  io16(a, 0x74, 0x8400);
  io16(a, 0x78, 0xF100);
  io16(a, 0x7C, 0x8055);
  io16(a, 0x88, 0xC200);
  io32(a, 0x100, 0x0080FF00);  // timer 0 feeds the FIFOs
  io32(a, 0xBC, 0x08001000);
  io32(a, 0xC0, 0x040000A0);
  io32(a, 0xC4, 0xB6400000);  // DMA1: sound FIFO A
  io32(a, 0xC8, 0x08001800);
  io32(a, 0xCC, 0x040000A4);
  io32(a, 0xD0, 0xB6400000);  // DMA2: sound FIFO B
  a.label("loop").imm(0, 0x04000000).ldrh(1, 0, 0x84).ldrh(1, 0, 0x82);
  io32(a, 0xA0, 0x7F80017F);
  a.branch(0xEA, "loop");
  return a.finish();
}

static void gba_rom_seeds() {
  auto seed = [](const std::string& name, uint8_t settings, const Bytes& rom) {
    put("gba_rom", name, cat({{settings}, rom}));
  };
  seed("video", 0x00, Fuzz_GBARom(gba_program_video()));
  seed("video_from_bios", 0x01 | 0x20, Fuzz_GBARom(gba_program_video()));
  Bytes irq = Fuzz_GBARom(gba_program_irq(), nullptr, 0x4000);
  for (size_t i = 0x1000; i < irq.size(); i++) irq[i] = (uint8_t)(i * 13);
  seed("irq_dma_timers", 0x40 | 0x02, irq);
  seed("bios_functions", 0x00, gba_bios_data_rom(gba_program_swis()));
  seed("flash128", 0x00, Fuzz_GBARom(gba_program_flash(), "FLASH1M_V103"));
  seed("flash64", 0x00, Fuzz_GBARom(gba_program_flash(), "FLASH_V126"));
  seed("flash_detected", 0x00, Fuzz_GBARom(gba_program_flash()));
  seed("sram", 0x00, Fuzz_GBARom(gba_program_sram(), "SRAM_V113"));
  seed("eeprom", 0x00, Fuzz_GBARom(gba_program_eeprom(), "EEPROM_V124"));
  seed("eeprom_detected", 0x00, Fuzz_GBARom(gba_program_eeprom()));
  seed("thumb", 0x00, Fuzz_GBARom(gba_program_thumb()));
  Bytes sound = Fuzz_GBARom(gba_program_sound(), nullptr, 0x2000);
  for (size_t i = 0x1000; i < sound.size(); i++) sound[i] = (uint8_t)(i * 5);
  seed("sound", 0x00, sound);
  seed("tiny", 0x00, {0x00, 0x01, 0x02});
}

// ---------------------------------------------------------------------------
// Save files, settings, BIOS function inputs, SGB and printer streams.

static void gb_save_seeds() {
  // Kind indexes as in fuzz_gb_save.cpp; RAM sizes from their RAM codes.
  struct {
    const char* name;
    uint8_t kind;
    uint32_t sav_size;
  } kinds[] = {{"mbc1", 0, 0x8000},       {"mbc2", 1, 512},     {"mbc3_rtc", 2, 0x8000},
               {"mbc3_clock_only", 3, 0}, {"mbc5", 4, 0x20000}, {"mbc7", 5, 0x2000},
               {"huc1", 6, 0x8000},       {"mmm01", 7, 0x8000}, {"camera", 8, 0x20000},
               {"short_file", 0, 100}};
  Bytes ops;
  auto op = [&](int kind, uint16_t address, uint8_t value) {
    ops.push_back((uint8_t)kind);
    le(ops, address, 2);
    ops.push_back(value);
  };
  op(0, 0x0000, 0x0A);
  op(1, 0xA000, 0);
  op(0, 0xA001, 0x5A);
  op(0, 0x4000, 0x01);
  op(1, 0xB123, 0);
  op(0, 0x6000, 0x00);
  op(0, 0x6000, 0x01);
  for (int r = 8; r <= 12; r++) {
    op(0, 0x4000, (uint8_t)r);
    op(1, 0xA000, 0);
    op(0, 0xA000, (uint8_t)(r * 7));
  }
  op(2, 0, 200);
  op(0, 0x4000, 0x0C);
  op(0, 0xA000, 0x41);  // halt with day bit 8
  op(2, 0, 10);
  for (auto& k : kinds) {
    Bytes head = {k.kind, 0x03, (uint8_t)k.sav_size, (uint8_t)(k.sav_size >> 8), (uint8_t)(k.sav_size >> 16),
                  28};
    Bytes sav(k.sav_size);
    for (size_t i = 0; i < sav.size(); i++) sav[i] = (uint8_t)(i ^ (i >> 8));
    Bytes rtc;
    for (uint32_t v : {59u, 59u, 23u, 511u, 0u, 0u, 1000000000u}) le(rtc, v, 4);
    put("gb_save", k.name, cat({head, sav, rtc, ops}));
  }
  Bytes halted;
  for (uint32_t v : {10u, 20u, 5u, 300u, 1u, 1u, 0u}) le(halted, v, 4);
  put("gb_save", "rtc_halted", cat({{2, 0x02, 0, 0, 0, 28}, halted}));
  put("gb_save", "no_files", {0, 0});
}

static void gba_save_seeds() {
  struct {
    const char* name;
    uint8_t type;
    uint32_t size;
  } types[] = {{"eeprom512", 0, 512},       {"eeprom8k", 0, 8192},    {"sram", 1, 0x8000},
               {"flash", 2, 0x10000},       {"flash512", 3, 0x10000}, {"flash1m", 4, 0x20000},
               {"eeprom_bad_size", 0, 300}, {"sram_short", 1, 1000}};
  Bytes ops;
  auto op = [&](uint8_t kind, uint16_t offset, uint8_t value) {
    ops.push_back(kind);
    le(ops, offset, 2);
    ops.push_back(value);
  };
  // Flash: ID, erase, program, bank switch; SRAM bytes; an EEPROM write and read request.
  op(7, 0, 0x90);
  op(1, 0, 0);
  op(1, 1, 0);
  op(7, 0, 0xF0);
  op(7, 0, 0x80);
  op(7, 0x1000, 0x31);
  op(7, 0, 0xA0);
  op(0, 0x1234, 0x42);
  op(7, 0, 0xB0);
  op(0, 0x0000, 0x01);
  op(0, 0x7FFF, 0x99);
  op(5, 0x0101, 0x77);
  op(6, 0x0002, 0);
  auto eeprom_bits = [&](uint8_t dma_count_index, const std::vector<int>& bits) {
    for (size_t i = 0; i < bits.size(); i++)
      op((uint8_t)(2 | dma_count_index << 3), (uint16_t)(i * 2), (uint8_t)bits[i]);
  };
  std::vector<int> write = {1, 0};
  for (int i = 0; i < 14; i++) write.push_back(i == 13);
  for (int i = 0; i < 64; i++) write.push_back(i & 1);
  write.push_back(0);
  eeprom_bits(1, write);  // 17 units: 8 KB (index 1 of the count table)
  std::vector<int> read = {1, 1};
  for (int i = 0; i < 14; i++) read.push_back(i == 13);
  read.push_back(0);
  eeprom_bits(1, read);
  for (int i = 0; i < 68; i++) op(3 | 1 << 3, (uint16_t)(i * 2), 0);
  for (auto& t : types) {
    Bytes file(t.size);
    for (size_t i = 0; i < file.size(); i++) file[i] = (uint8_t)(i * 31 + 7);
    put("gba_save", t.name,
        cat({{t.type, 0x01, (uint8_t)t.size, (uint8_t)(t.size >> 8), (uint8_t)(t.size >> 16)}, file, ops}));
  }
  put("gba_save", "undecided_flash", cat({{5, 0, 0, 0, 0}, ops}));
  Bytes sram_first = {5, 0, 0, 0, 0, 1, 0x00, 0x00, 0};
  put("gba_save", "undecided_sram", cat({sram_first, ops}));
  Bytes eeprom_first = {5, 0, 0, 0, 0, 3 | 1 << 3, 0, 0, 0};
  put("gba_save", "undecided_eeprom", cat({eeprom_first, ops}));
}

static void config_seeds() {
  Config_SetDefaults();
  std::string text = Config_Format();
  put("config", "defaults", Bytes(text.begin(), text.end()));
  Config.debug_msg_enable = 1;
  Config.screen_size = 3;
  Config.frameskip = 4;
  Config.opengl_filter = OPENGL_FILTER_LINEAR;
  Config.sound_buffer_lenght = 250;
  Config.channels_enabled = 0x0F;
  Config.volume = 128;
  Config.hardware_type = HW_SGB2;
  Config.serial_device = SERIAL_DEVICE_NONE;
  Config.gb_palette[0] = 0x12;
  text = Config_Format();
  put("config", "changed", Bytes(text.begin(), text.end()));
  const char* odd[] = {
      "frameskip=-1\r\n",
      "[Sound]\nsound_buffer_lenght=20\nvolume=#8\nchannels_enabled=#zz\nhardware_type=SGB2x\n",
      "screen_size=7 hardware_type=GBC frameskip=12 gb_palette=#12G4",
      "debug_msg_enable=True\r\ngb_palette=#\r\nvolume=",
      "sound_buffer_lenght=075\r\nscreen_size=-5\r\nserial_device=GBPrinterX\r\nopengl_filter=linear"};
  for (size_t i = 0; i < sizeof odd / sizeof odd[0]; i++)
    put("config", "odd" + std::to_string(i), Bytes(odd[i], odd[i] + strlen(odd[i])));
}

static void gba_bios_seeds() {
  // Function indexes into the table of fuzz_gba_bios.cpp.
  enum {
    RAM_RESET = 0,
    DIV = 1,
    SQRT = 3,
    ARCTAN2 = 5,
    CPUSET = 6,
    CPUFASTSET = 7,
    BGAFFINE = 8,
    OBJAFFINE = 9,
    BITUNPACK = 10,
    LZ77W = 11,
    LZ77V = 12,
    HUFF = 13,
    RLW = 14,
    RLV = 15,
    DIFF8W = 16,
    DIFF8V = 17,
    DIFF16 = 18
  };
  auto seed = [](const std::string& name, uint8_t function, uint8_t src, uint8_t dst, uint32_t r2,
                 uint32_t r3, const Bytes& info, const Bytes& source) {
    Bytes b = {function, src, dst};
    le(b, r2, 4);
    le(b, r3, 4);
    le(b, 0x04000000, 4);
    Bytes i = info;
    i.resize(8, 0);
    put("gba_bios", name, cat({b, i, source}));
  };
  seed("lz77_wram", LZ77W, 0, 0, 0, 0, {}, bios_lz77());
  seed("lz77_vram_end", LZ77V, 1, 4, 0, 0, {}, bios_lz77());
  seed("huffman8", HUFF, 2, 2, 0, 0, {}, bios_huffman(8));
  seed("huffman4_rom_end", HUFF, 5, 3, 0, 0, {}, bios_huffman(4));
  seed("rl_wram", RLW, 4, 1, 0, 0, {}, bios_rl());
  seed("rl_vram", RLV, 3, 4, 0, 0, {}, bios_rl());
  seed("diff8_wram", DIFF8W, 0, 1, 0, 0, {}, bios_diff());
  seed("diff8_vram", DIFF8V, 6, 3, 0, 0, {}, bios_diff());
  seed("diff16", DIFF16, 0, 5, 0, 0, {}, bios_diff());
  seed("bitunpack", BITUNPACK, 0, 0, 0, 0, bios_bitunpack_info(2, 4, 0x80000001),
       {0x1B, 0xE4, 0x00, 0xFF, 0x81, 0x42, 0x24, 0x18, 0x55, 0xAA, 0x0F, 0xF0, 0x3C, 0xC3, 1, 2});
  seed("bitunpack_wide", BITUNPACK, 1, 6, 0, 0, bios_bitunpack_info(4, 32, 0x7FFFFFFF), Bytes(16, 0xF1));
  seed("cpuset_fill", CPUSET, 0, 3, 0x05000100, 0, {}, {1, 2, 3, 4});
  seed("cpuset_copy16", CPUSET, 2, 6, 0x00000080, 0, {}, Bytes(256, 0x3C));
  seed("cpufastset", CPUFASTSET, 0, 0, 0x0100000C, 0, {}, Bytes(64, 0x99));
  seed("bgaffine", BGAFFINE, 0, 2, 2, 0, {}, bios_affine());
  seed("objaffine", OBJAFFINE, 0, 6, 2, 8, {}, bios_obj_affine());
  seed("div", DIV, 0, 0, 2, 0, {}, {0xF9, 0xFF, 0xFF, 0xFF});
  seed("sqrt", SQRT, 0, 0, 0, 0, {}, {0xFF, 0xFF, 0xFF, 0xFF});
  seed("arctan2", ARCTAN2, 0, 0, 0x4000, 0, {}, {0, 0, 0, 0});
  seed("ram_reset", RAM_RESET, 0, 0, 0xFF, 0, {}, {});
}

static void sgb_seeds() {
  // Ops as in fuzz_sgb.cpp.
  Bytes packets = sgb_packets();
  Bytes all = {0x00, 6, 255};
  for (int i = 0; i < 255 * 16; i++) all.push_back((uint8_t)(i * 37 + (i >> 5)));
  for (size_t p = 0; p < packets.size(); p += 16) {
    all.push_back(1);
    all.insert(all.end(), packets.begin() + p, packets.begin() + p + 16);
    if (p % 64 == 0) all.push_back(5);
  }
  all.push_back(4);
  all.push_back(5);
  put("sgb", "all_commands", all);
  Bytes sgb2 = all;
  sgb2[0] = 0x01;
  put("sgb", "all_commands_sgb2", sgb2);
  // Raw P1 traffic: a corrupted stop bit, two 0x30 in a row, multiplayer reads.
  Bytes raw = {0x00, 0, 8, 0x00, 0x30, 0x20, 0x30, 0x30, 0x10, 0x20, 0x30, 4, 0, 4, 0x30, 0x20, 0x10, 4};
  put("sgb", "raw_p1", raw);
  // ICON_EN that disables the SGB, then a packet that must be ignored, then a reset.
  Bytes off = {0x00, 1, 0x0E << 3 | 1, 0x04, 0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
               0,    1, 0x00 << 3 | 1, 0xFF, 0x7F};
  off.resize(off.size() + 14, 0);
  off.push_back(7);
  off.push_back(5);
  put("sgb", "icon_disable", off);
  Bytes vram = {0x00, 2, 0x00, 0x18, 16, 0,  1,  2,  3, 4,    5,    6, 7,
                8,    9, 10,   11,   12, 13, 14, 15, 3, 0x81, 0xFC, 1, 0x0B << 3 | 1};
  vram.resize(vram.size() + 15, 0);
  put("sgb", "transfer_bgp_fc", vram);
}

static void printer_seeds() {
  Bytes tiles(640);
  for (size_t i = 0; i < tiles.size(); i++) tiles[i] = (uint8_t)(i * 11 + (i >> 3));
  Bytes page = cat({{0x00, 0x12}, Fuzz_PrinterPacket(0x01, 0, {})});  // noise before the magic bytes
  for (int n = 0; n < 9; n++) page = cat({page, Fuzz_PrinterPacket(0x04, 0, tiles)});
  page = cat({page, Fuzz_PrinterPacket(0x04, 0, {}), Fuzz_PrinterPacket(0x02, 0, {0x01, 0x13, 0xE4, 0x40}),
              Fuzz_PrinterPacket(0x0F, 0, {})});
  put("printer", "full_page", page);
  put("printer", "session", printer_session());
  Bytes compressed = cat({Fuzz_PrinterPacket(0x04, 1, {0x83, 0xFF, 0x01, 0xAA, 0x55, 0xFF, 0x00, 0x7F}),
                          Fuzz_PrinterPacket(0x04, 1, {0x05, 1, 2}),  // overruns its packet
                          Fuzz_PrinterPacket(0x02, 0, {0x01, 0x00, 0xE4, 0x7F})});
  put("printer", "compressed", compressed);
  Bytes eleven;
  for (int n = 0; n < 11; n++) eleven = cat({eleven, Fuzz_PrinterPacket(0x04, 0, Bytes(16, (uint8_t)n))});
  put("printer", "eleven_packets", eleven);
  Bytes bad = Fuzz_PrinterPacket(0x04, 0, {1, 2, 3});
  bad[bad.size() - 4] ^= 0xFF;
  put("printer", "bad_checksum", bad);
}

// An archive of the given files, as libarchive writes it (the first seed byte names
// the format for the target: 0 zip, 1 7z, 2 gz, 3 tar.gz).
static Bytes archive_of(int kind, const std::vector<std::pair<std::string, Bytes>>& files) {
  struct archive* a = archive_write_new();
  if (kind == 0) archive_write_set_format_zip(a);
  if (kind == 1) archive_write_set_format_7zip(a);
  if (kind == 2 || kind == 3) archive_write_add_filter_gzip(a);
  if (kind == 2) archive_write_set_format_raw(a);
  if (kind == 3) archive_write_set_format_pax_restricted(a);
  Bytes buffer(1 << 20);
  size_t used = 0;
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const auto& f : files) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, f.first.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, (la_int64_t)f.second.size());
    archive_write_header(a, e);
    archive_write_data(a, f.second.data(), f.second.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  buffer.resize(used);
  buffer.insert(buffer.begin(), (uint8_t)kind);
  return buffer;
}

static void archive_seeds() {
  Bytes rom(0x8000, 0);
  for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(i * 7);
  Bytes text = {'n', 'o', 't', 'e', 's'};
  const char* kinds[] = {"zip", "7z", "gz", "tar_gz"};
  for (int k = 0; k < 4; k++) {
    put("archive", std::string(kinds[k]) + "_rom", archive_of(k, {{"readme.txt", text}, {"game.gb", rom}}));
    if (k != 2) put("archive", std::string(kinds[k]) + "_no_rom", archive_of(k, {{"readme.txt", text}}));
  }
}

static void settings_seeds() {
  Settings_SetDefaults();
  std::string text = Settings_Format();
  put("settings", "defaults", Bytes(text.begin(), text.end()));
  Settings.fullscreen = 1;
  Settings.scale_mode = SCALE_FILL_ASPECT;
  Settings.recent_roms = {"/roms/a.gb", "/roms/b.gba.zip"};
  Input_Bindings[INPUT_A].vkey = 'K';
  Input_Bindings[INPUT_UP].pad[1] = PAD_NONE;
  text = Settings_Format();
  put("settings", "changed", Bytes(text.begin(), text.end()));
  Settings_SetDefaults();
}

// Save states of the state target's machines after a few frames, and one with an
// unknown section and one cut short.
static void state_seeds() {
  for (int kind = 0; kind < FUZZ_STATE_KINDS; kind++) {
    srand(1);
    Fuzz_StateMachineLoad(kind);
    for (int frame = 0; frame < 5; frame++) Fuzz_StateMachineFrame(kind);
    Bytes stream;
    if (kind == 3)
      GBA_StateSave(stream);
    else
      GB_StateSave(stream);
    Fuzz_StateMachineClose(kind);
    const std::string name = std::string("kind") + std::to_string(kind);
    put("state", name, cat({{(uint8_t)kind}, stream}));
    if (kind == 0) {
      Bytes extra = stream;
      le(extra, 0x5A5A5A5A, 4);
      le(extra, 1, 4);
      le(extra, 2, 4);
      le(extra, 0xABCD, 2);
      put("state", "unknown_section", cat({{0}, extra}));
      put("state", "cut_short", cat({{0}, Bytes(stream.begin(), stream.begin() + (long)(stream.size() / 2))}));
    }
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_make_seeds OUTDIR\n");
    return 2;
  }
  out_dir = argv[1];
  mkdir(out_dir.c_str(), 0755);
  gb_rom_seeds();
  gba_rom_seeds();
  gb_save_seeds();
  gba_save_seeds();
  config_seeds();
  gba_bios_seeds();
  sgb_seeds();
  printer_seeds();
  state_seeds();
  archive_seeds();
  settings_seeds();
  return 0;
}
