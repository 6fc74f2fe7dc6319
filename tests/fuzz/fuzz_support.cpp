/*
 * Gives the fuzz targets their common ground: a fixed configuration, a scratch folder private to
 * the process, small valid cartridges built in memory, and the byte streams for SGB and printer
 * packets. Fuzz_Setup comes first, since the machines read the Config it fills. The state machine
 * functions go in the order load, frame, close, with the same kind throughout. A broken
 * expectation ends in Fuzz_Fail, which never returns.
 */
#include "tests/fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gb/cartridge.h"
#include "gb/gb.h"
#include "gba/gba.h"
#include "shell/config.h"

// Targets call this from a static initialiser, so it runs once per process. Without a directory
// the program folder is a path that should not exist, which keeps files on the host from changing
// a run.
void Fuzz_Setup(const char* program_dir) {
  Config_SetDefaults();
  Config.debug_msg_enable = 1;
  Config.load_boot_rom = 0;
  Config_SetProgramDirectory(program_dir ? program_dir : "/nonexistent/brindlecast-fuzz");
}

const std::string& Fuzz_ScratchDir() {
  // Made on the first call and kept; the process id keeps parallel fuzzers out of each other's
  // files.
  static std::string dir;
  if (dir.empty()) {
    struct stat st;
    const char* base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    dir = std::string(base) + "/brindlecast-fuzz-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    // The folder goes with the process; a crash leaves it for inspection.
    static struct Cleanup {
      // Constructed after dir, so destroyed before it: the path is still valid here.
      ~Cleanup() {
        std::string command = "rm -rf '" + dir + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
      }
    } cleanup;
  }
  return dir;
}

void Fuzz_RemoveFile(const std::string& path) { unlink(path.c_str()); }

void Fuzz_WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) Fuzz_Fail("cannot write a scratch file");
  if (!data.empty() && fwrite(data.data(), 1, data.size(), f) != data.size())
    Fuzz_Fail("short write of a scratch file");
  fclose(f);
}

// A missing file and an empty one both give an empty vector, which callers take as nothing
// written.
std::vector<uint8_t> Fuzz_ReadFile(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  fclose(f);
  return out;
}

void Fuzz_Fail(const char* what) {
  fprintf(stderr, "fuzz invariant broken: %s\n", what);
  abort();
}

// ---- GB cartridges ----

void Fuzz_GBFixChecksums(std::vector<uint8_t>& rom) {
  if (rom.size() < 0x150) return;
  uint8_t header = 0;
  // 25 bytes, each subtracted with a further 1: if all were zero the result would be 0xE7. It must
  // be stored before the sum below, which includes 0x14D.
  for (int i = 0x134; i <= 0x14C; i++) header = (uint8_t)(header - rom[i] - 1);
  rom[0x14D] = header;
  uint16_t sum = 0;
  for (size_t i = 0; i < rom.size(); i++)
    if (i != 0x14E && i != 0x14F) sum = (uint16_t)(sum + rom[i]);
  rom[0x14E] = (uint8_t)(sum >> 8);  // stored big-endian
  rom[0x14F] = (uint8_t)sum;
}

std::vector<uint8_t> Fuzz_GBRom(uint8_t cartridge_type, uint8_t rom_code, uint8_t ram_code,
                                const std::vector<uint8_t>& program, uint8_t cgb_flag, bool sgb) {
  // Code 1 gives 64 KB. A code above 8 gets 32 KB, though the header still carries the code as
  // given.
  size_t size = (size_t)0x8000 << (rom_code <= 8 ? rom_code : 0);
  std::vector<uint8_t> rom(size, 0);
  // Entry: NOP, JP 0x0150.
  const uint8_t entry[4] = {0x00, 0xC3, 0x50, 0x01};
  memcpy(&rom[0x100], entry, sizeof entry);
  memcpy(&rom[0x104], GB_NintendoLogo, sizeof GB_NintendoLogo);
  memcpy(&rom[0x134], "FUZZSEED", 8);
  rom[0x143] = cgb_flag;
  rom[0x146] = sgb ? 0x03 : 0x00;
  rom[0x147] = cartridge_type;
  rom[0x148] = rom_code;
  rom[0x149] = ram_code;
  rom[0x14A] = 0x01;
  rom[0x14B] = 0x33;
  rom[0x144] = '0';
  rom[0x145] = '1';
  size_t n = program.size() < size - 0x150 ? program.size() : size - 0x150;
  memcpy(&rom[0x150], program.data(), n);
  // Last, because the checksums cover the header fields and the program.
  Fuzz_GBFixChecksums(rom);
  return rom;
}

// ---- GBA cartridges ----

std::vector<uint8_t> Fuzz_GBARom(const std::vector<uint32_t>& arm_code, const char* id, size_t size) {
  size_t code_bytes = arm_code.size() * 4;
  size_t id_bytes = id ? strlen(id) : 0;
  size_t needed = 0xC0 + code_bytes + id_bytes + 4;
  // A 10-byte id after one instruction needs 210 bytes, rounded up to 212 if size is smaller. The
  // 4 spare bytes leave zeros after the id.
  if (size < needed) size = (needed + 3) & ~(size_t)3;
  std::vector<uint8_t> rom(size, 0);
  // B 0x080000C0: offset (0xC0 - 8) / 4 = 0x2E.
  const uint32_t branch = 0xEA00002E;
  memcpy(&rom[0], &branch, 4);
  memcpy(&rom[0xA0], "FUZZSEED", 8);
  memcpy(&rom[0xAC], "BFZE", 4);
  memcpy(&rom[0xB0], "01", 2);
  rom[0xB2] = 0x96;
  uint32_t sum = 0;
  for (int i = 0xA0; i <= 0xBC; i++) sum += rom[i];
  // With the fields above the sum is 0x48E, so the byte stored is 0x59.
  rom[0xBD] = (uint8_t)(0 - sum - 0x19);
  if (code_bytes) memcpy(&rom[0xC0], arm_code.data(), code_bytes);
  if (id) memcpy(&rom[0xC0 + code_bytes], id, id_bytes);
  return rom;
}

// ---- SGB packets ----

std::vector<uint8_t> Fuzz_SGBPacketWrites(const uint8_t packet[16]) {
  std::vector<uint8_t> w;
  w.push_back(0x00);  // reset pulse
  w.push_back(0x30);
  for (int byte = 0; byte < 16; byte++)
    for (int bit = 0; bit < 8; bit++) {
      // Lowest bit first, with 0x30 between pulses: 0x01 goes out as one 0x10, then seven 0x20. A
      // packet makes 260 writes in all.
      w.push_back((packet[byte] >> bit) & 1 ? 0x10 : 0x20);
      w.push_back(0x30);
    }
  w.push_back(0x20);  // stop bit (0)
  w.push_back(0x30);
  return w;
}

// ---- Printer packets ----

std::vector<uint8_t> Fuzz_PrinterPacket(uint8_t command, uint8_t compression,
                                        const std::vector<uint8_t>& data) {
  std::vector<uint8_t> p = {
      0x88, 0x33, command, compression, (uint8_t)data.size(), (uint8_t)(data.size() >> 8)};
  // The sum leaves out the two leading sync bytes.
  unsigned sum = command + compression + (data.size() & 0xFF) + (data.size() >> 8);
  for (uint8_t b : data) {
    p.push_back(b);
    sum += b;
  }
  p.push_back((uint8_t)sum);
  p.push_back((uint8_t)(sum >> 8));
  // Two filler bytes, during which the printer sends its answer.
  p.push_back(0x00);
  p.push_back(0x00);
  return p;
}

void Fuzz_StateMachineLoad(int kind) {
  if (kind == 3) {
    static const std::vector<uint8_t> gba = Fuzz_GBARom({0xEAFFFFFEu});  // b .
    GBA_SetBiosPresent(0);
    GBA_RomLoad(nullptr, 0, gba.data(), gba.size());
    return;
  }
  // JR -2 on an MBC1 cartridge with 8 KB of RAM, with and without the colour flag.
  static const std::vector<uint8_t> mono = Fuzz_GBRom(0x03, 0x00, 0x02, {0x18, 0xFE}, 0x00, true);
  static const std::vector<uint8_t> colour = Fuzz_GBRom(0x03, 0x00, 0x02, {0x18, 0xFE}, 0x80, true);
  const std::vector<uint8_t>& rom = kind == 2 ? colour : mono;
  // Kinds 0 and 1 run the same ROM; only the hardware type differs.
  Config.hardware_type = kind == 1 ? HW_SGB : kind == 2 ? HW_GBC : HW_GB;
  Config.serial_device = SERIAL_DEVICE_GBPRINTER;
  // A fresh copy for each load, as the static ROM is used again by later ones.
  uint8_t* image = (uint8_t*)malloc(rom.size());
  memcpy(image, rom.data(), rom.size());
  if (!Cartridge_Load(image, rom.size())) Fuzz_Fail("the state target's cartridge did not load");
  GB_Init();
}

void Fuzz_StateMachineClose(int kind) {
  if (kind == 3)
    GBA_RomClose(0);
  else
    GB_RomClose(0);
}

void Fuzz_StateMachineFrame(int kind) {
  if (kind == 3) {
    GBA_RunClocks(GBA_CLOCKS_PER_FRAME);
    return;
  }
  while (!GB_FrameDone) GB_CPUStep();
  // Left set, the next call would return without running a step.
  GB_FrameDone = 0;
}
