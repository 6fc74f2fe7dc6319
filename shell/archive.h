// ROMs packed in .zip, .7z and .gz files, unpacked with libarchive. The first file
// inside whose name has a ROM ending is the ROM.
#pragma once
#include <cstddef>
#include <string>

#include "shell/files.h"

// The largest cartridge of either machine; a ROM that unpacks larger is refused.
constexpr size_t ARCHIVE_MAX_ROM_BYTES = 32u << 20;

// By the ending, without regard to case: ".zip", ".7z", ".gz".
bool Archive_IsArchiveName(const char* path);

struct ArchiveRom {
  FileData image;    // malloc'ed ROM bytes, owned by the caller
  std::string name;  // its name inside the archive (for a .gz, the archive's name without ".gz")
};

// 1 with the ROM; 0 with a message for the user in *error (damaged archive, no ROM
// inside, a ROM larger than ARCHIVE_MAX_ROM_BYTES). `archive_name` picks the format.
int Archive_ExtractRom(const char* path, ArchiveRom* rom, std::string* error);
int Archive_ExtractRomFromMemory(const void* data, size_t size, const char* archive_name, ArchiveRom* rom,
                                 std::string* error);

// Where the saves of a ROM in an archive go: beside the archive, named after it
// ("roms/game.zip" and "roms/game.gb.gz" both give "roms/game").
std::string Archive_SaveBasePath(const std::string& archive_path);
