// ROM archives: any bytes as a .zip, .7z, .gz or .tar.gz (the first input byte picks
// which). Either a ROM comes out, non-empty, no larger than the largest cartridge and
// with a ROM ending, or nothing does and the user gets a message.
#include <cstdlib>
#include <string>

#include "shell/archive.h"
#include "shell/rom.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup(), true);
  (void)ready;
  static const char* const names[] = {"fuzz.zip", "fuzz.7z", "fuzz.gb.gz", "fuzz.tar.gz"};
  FuzzReader in(data, size);
  const char* name = names[in.u8() % 4];
  std::vector<uint8_t> bytes = in.rest();
  ArchiveRom rom;
  std::string error;
  int ok = Archive_ExtractRomFromMemory(bytes.data(), bytes.size(), name, &rom, &error);
  if (ok) {
    if (!rom.image.data || rom.image.size == 0) Fuzz_Fail("a ROM without bytes was accepted");
    if (rom.image.size > ARCHIVE_MAX_ROM_BYTES) Fuzz_Fail("a ROM over 32 MB was accepted");
    int type = Rom_GetFileType(rom.name.c_str());
    if (type != ROM_FILE_GB && type != ROM_FILE_GBA) Fuzz_Fail("a file without a ROM ending was taken");
    if (!error.empty()) Fuzz_Fail("a message came with a loaded ROM");
  } else {
    if (rom.image.data) Fuzz_Fail("a refused archive handed back bytes");
    if (error.empty()) Fuzz_Fail("an archive was refused without a message");
  }
  free(rom.image.data);
  return 0;
}
