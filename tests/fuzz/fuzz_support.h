// What every fuzz target shares: a reader over the fuzz input, the settings a run
// starts from, a scratch folder for the files the loaders read, and the builders of
// valid inputs (GB and GBA cartridges, SGB packets, printer packets) that the seed
// generator and the targets both use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Takes values from the front of the input; once it runs out every value is 0.
struct FuzzReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  FuzzReader(const uint8_t* d, size_t n) : data(d), size(n) {}
  bool empty() const { return at >= size; }
  size_t left() const { return at < size ? size - at : 0; }
  uint8_t u8() { return at < size ? data[at++] : 0; }
  uint16_t u16() { return (uint16_t)(u8() | u8() << 8); }
  uint32_t u32() { return (uint32_t)u16() | (uint32_t)u16() << 16; }
  // Up to `n` bytes (fewer at the end of the input).
  std::vector<uint8_t> bytes(size_t n) {
    size_t k = n < left() ? n : left();
    std::vector<uint8_t> out(data + at, data + at + k);
    at += k;
    return out;
  }
  std::vector<uint8_t> rest() { return bytes(left()); }
};

// Once per process: default settings with debug messages on (so every message path
// runs), no boot ROMs, and ProgramDirectory at `program_dir` (nullptr: a folder that
// does not exist, so nothing is written beside the executable).
void Fuzz_Setup(const char* program_dir = nullptr);
// A private scratch folder for this process (created on first use, on a RAM disk when
// there is one), without a trailing "/".
const std::string& Fuzz_ScratchDir();
// Writes `data` to `path` (an empty vector gives an empty file).
void Fuzz_WriteFile(const std::string& path, const std::vector<uint8_t>& data);
void Fuzz_RemoveFile(const std::string& path);
// A whole file, or an empty vector.
std::vector<uint8_t> Fuzz_ReadFile(const std::string& path);
// Stops the process with a message: a broken invariant is a crash for the fuzzer.
[[noreturn]] void Fuzz_Fail(const char* what);

// ---- Input builders ----

// A GB cartridge: header (logo, title, type codes, both checksums) and `program`
// placed at 0x150 (entry 0x100 jumps there); the size is what the ROM code says.
std::vector<uint8_t> Fuzz_GBRom(uint8_t cartridge_type, uint8_t rom_code, uint8_t ram_code,
                                const std::vector<uint8_t>& program, uint8_t cgb_flag = 0, bool sgb = false);
// Puts correct checksums into a GB image after its bytes were changed.
void Fuzz_GBFixChecksums(std::vector<uint8_t>& rom);

// A GBA cartridge of `size` bytes (at least 0xC0): a branch at 0 to the ARM code
// placed at 0xC0, a header with a correct complement, and `id` (a save library string
// such as "FLASH1M_V102") after the code when given.
std::vector<uint8_t> Fuzz_GBARom(const std::vector<uint32_t>& arm_code, const char* id = nullptr,
                                 size_t size = 0);

// The P1 writes that send one 16-byte SGB packet: reset pulse, 128 bits, stop bit.
std::vector<uint8_t> Fuzz_SGBPacketWrites(const uint8_t packet[16]);
// A whole printer packet: 88 33, command, compression, length, data, checksum, 2 bytes.
std::vector<uint8_t> Fuzz_PrinterPacket(uint8_t command, uint8_t compression,
                                        const std::vector<uint8_t>& data);

// The save state target's machines: kind 0 a GB cartridge with 8 KB of RAM on a DMG
// with the printer attached, 1 the same on an SGB, 2 in GBC mode, 3 a GBA cartridge.
// Each idles in a loop. Loads it and powers it on; the seeds are saved from them.
enum { FUZZ_STATE_KINDS = 4 };
void Fuzz_StateMachineLoad(int kind);
void Fuzz_StateMachineClose(int kind);
void Fuzz_StateMachineFrame(int kind);
