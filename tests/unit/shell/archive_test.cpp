// ROMs inside .zip, .7z and .gz files: the first file with a ROM ending is taken, and
// a damaged archive, one without a ROM, or a ROM over 32 MB is refused with a message.
// The archives are written here with libarchive's own writer.
#include "shell/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gba/backup.h"
#include "shell/rom.h"
#include "shell_test_util.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;  // name, contents

// GZIP_RAW is a single compressed stream with no directory of entries, while TAR_GZ is a tar of
// several entries inside the same compression, so a .gz can reach the reader in either shape.
enum Kind { ZIP, SEVEN_ZIP, GZIP_RAW, TAR_GZ };

// Builds an archive in memory and returns its bytes. The writer calls are checked with EXPECT, so
// a failure is recorded but the function still runs on and returns what was written.
std::string Pack(Kind kind, const Files& files) {
  struct archive* a = archive_write_new();
  switch (kind) {
    case ZIP: archive_write_set_format_zip(a); break;
    case SEVEN_ZIP: archive_write_set_format_7zip(a); break;
    case GZIP_RAW:
      // The filter compresses whatever the format below it emits. The raw format writes contents
      // only and accepts one entry, so files must hold exactly one pair here, and its name is not
      // stored.
      archive_write_add_filter_gzip(a);
      archive_write_set_format_raw(a);
      break;
    case TAR_GZ:
      archive_write_add_filter_gzip(a);
      archive_write_set_format_pax_restricted(a);
      break;
  }
  // The memory writer cannot grow its buffer. 48 MB leaves room for the largest input used here,
  // 32 MB plus one byte, even if it hardly compressed.
  std::vector<char> buffer(48u << 20);
  size_t used = 0;
  EXPECT_EQ(archive_write_open_memory(a, buffer.data(), buffer.size(), &used), ARCHIVE_OK);
  for (const auto& f : files) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, f.first.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    // The size has to be set before the header goes out, since formats such as tar store it ahead
    // of the data.
    archive_entry_set_size(e, (la_int64_t)f.second.size());
    EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
    EXPECT_EQ(archive_write_data(a, f.second.data(), f.second.size()), (la_ssize_t)f.second.size());
    archive_entry_free(e);
  }
  // Closing flushes the compressor and writes the trailing structures, such as the zip central
  // directory. Only after it does used hold the full length.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

struct Extracted {
  int ok;
  std::string name, bytes, error;
};

// Runs the extraction and copies the result into plain strings, so the tests never own the ROM
// image. The name argument matters as well as the bytes: it appears in messages and names the ROM
// in a plain .gz.
Extracted Extract(const std::string& archive, const char* name) {
  ArchiveRom rom;
  Extracted out;
  out.ok = Archive_ExtractRomFromMemory(archive.data(), archive.size(), name, &rom, &out.error);
  out.name = rom.name;
  // A null image leaves bytes empty, which is how the refusal test sees that no ROM was handed
  // out. The copy must come before the free below.
  if (rom.image.data) out.bytes.assign((const char*)rom.image.data, rom.image.size);
  free(rom.image.data);
  return out;
}

TEST(Archive, TheFirstFileWithARomEndingIsTheRom) {
  // The text file in front must be skipped, the ending must match in capitals, and second.gba must
  // lose to the earlier match.
  const Files files = {{"readme.txt", "not a rom"}, {"game/Tetris.GB", std::string(0x8000, 'T')},
                       {"second.gba", "later"}};
  struct Case {
    Kind kind;
    const char* name;
  };
  for (const Case& c : {Case{ZIP, "roms.zip"}, Case{SEVEN_ZIP, "roms.7z"}, Case{TAR_GZ, "roms.tar.gz"}}) {
    Extracted x = Extract(Pack(c.kind, files), c.name);
    ASSERT_EQ(x.ok, 1) << c.name << ": " << x.error;
    EXPECT_EQ(x.name, "game/Tetris.GB") << c.name;
    EXPECT_EQ(x.bytes, std::string(0x8000, 'T')) << c.name;
  }
  // A plain .gz holds one file, named after the archive.
  Extracted gz = Extract(Pack(GZIP_RAW, {{"data", "GBA ROM BYTES"}}), "dir/Advance.gba.gz");
  ASSERT_EQ(gz.ok, 1) << gz.error;
  // The folder and the last ending are dropped; the .gba that remains is what marks the contents
  // as a ROM. By the same rule notes.txt.gz below becomes notes.txt and is refused.
  EXPECT_EQ(gz.name, "Advance.gba");
  EXPECT_EQ(gz.bytes, "GBA ROM BYTES");
}

TEST(Archive, RefusalsSayWhy) {
  // A valid archive to cut in half below: the lost half includes the end of the file, where a zip
  // keeps its central directory.
  const std::string zip = Pack(ZIP, {{"a.gb", std::string(4096, 'x')}});
  struct Case {
    std::string bytes;
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"this is no zip file at all", "bad.zip", "The archive bad.zip is damaged or is not a .zip file"},
      {zip.substr(0, zip.size() / 2), "cut.zip", "The archive cut.zip is damaged"},
      {std::string(300, '\x37'), "bad.7z", "The archive bad.7z is damaged or is not a .7z file"},
      {"plain text, no gzip", "bad.gb.gz", "The archive bad.gb.gz is damaged or is not a .gz file"},
      {"", "empty.zip", "The archive empty.zip"},
      {Pack(ZIP, {{"notes.txt", "x"}, {"game.gb.txt", "a ROM renamed"}}), "none.zip",
       "The archive none.zip holds no ROM (a file ending in .gb, .gbc, .cgb, .sgb, .gba, .agb or .bin)."},
      {Pack(GZIP_RAW, {{"data", "x"}}), "notes.txt.gz", "The archive notes.txt.gz holds no ROM"},
      {Pack(SEVEN_ZIP, {{"big.gba", std::string((32u << 20) + 1, '\0')}}), "big.7z",
       "The ROM big.gba in big.7z is larger than 32 MB, the largest cartridge: it was not loaded."},
      // The size a .gz carries is not trusted: the unpacked bytes are counted.
      {Pack(GZIP_RAW, {{"data", std::string((32u << 20) + 1, 'A')}}), "big.gba.gz",
       "The ROM big.gba in big.gba.gz is larger than 32 MB"},
  };
  for (const Case& c : cases) {
    Extracted x = Extract(c.bytes, c.name);
    EXPECT_EQ(x.ok, 0) << c.name;
    EXPECT_TRUE(x.bytes.empty()) << c.name;
    // rfind with position 0 matches only at the start, so each message in the table is a required
    // beginning and the shorter ones leave the rest of the wording open.
    EXPECT_EQ(x.error.rfind(c.message, 0), 0u) << c.name << ": " << x.error;
  }
  // Exactly 32 MB is the largest cartridge and loads.
  Extracted max = Extract(Pack(ZIP, {{"max.gba", std::string(32u << 20, '\0')}}), "max.zip");
  EXPECT_EQ(max.ok, 1) << max.error;
  // 32 << 20 is 33554432 bytes; the refused ROMs above are one byte longer, so the two tests pin
  // the limit from both sides.
  EXPECT_EQ(max.bytes.size(), 32u << 20);
}

TEST(Archive, NamesAndSavePaths) {
  for (const char* name : {"a.zip", "A.ZIP", "x/b.7z", "c.gb.gz", "d.GZ"}) EXPECT_TRUE(Archive_IsArchiveName(name)) << name;
  // Only the last ending counts: a.zip.gb is a ROM, and a bare "zip" has no ending.
  for (const char* name : {"a.gb", "zip", "a.zip.gb", "a.7zz", "a.tgz"}) EXPECT_FALSE(Archive_IsArchiveName(name)) << name;
  EXPECT_EQ(Rom_GetFileType("roms/game.zip"), ROM_FILE_ARCHIVE);
  // The archive ending goes first, then a ROM ending under it: game.gb.gz gives game, but
  // notes.txt.gz keeps .txt. The dot in the folder r.d is left alone.
  const std::pair<const char*, const char*> saves[] = {
      {"roms/game.zip", "roms/game"}, {"roms/game.gb.gz", "roms/game"}, {"roms/game.gba.gz", "roms/game"},
      {"roms/game.7z", "roms/game"},  {"roms/notes.txt.gz", "roms/notes.txt"}, {"r.d/x.zip", "r.d/x"}};
  for (const auto& s : saves) EXPECT_EQ(Archive_SaveBasePath(s.first), s.second) << s.first;
}

// Through Rom_Load: the machine the inner name picks runs, its save goes beside the
// archive, and a refused archive leaves nothing running with its message shown.
TEST(Archive, RomLoadRunsTheRomInsideWithTheSaveBesideTheArchive) {
  ScratchDir dir;
  std::string rom(0x200, '\0');
  WriteFile(dir / "Advance.7z", Pack(SEVEN_ZIP, {{"inner/whatever.gba", rom}}));
  testing::internal::CaptureStderr();
  ASSERT_EQ(Rom_Load((dir / "Advance.7z").c_str()), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(SystemMode, SYSTEM_GBA);
  // The save takes its name from Advance.7z, not from whatever.gba inside it.
  EXPECT_EQ(GBA_SaveFilePath, dir / "Advance.sav");
  Rom_Close(0);

  // PK 03 04 is the signature of a zip entry, so the file starts like a real zip and fails only
  // further in. The space after \x04 also ends the hex escape, which would otherwise take in the
  // letter a.
  WriteFile(dir / "broken.zip", "PK\x03\x04 and then nothing useful");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Rom_Load((dir / "broken.zip").c_str()), 0);
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("The archive broken.zip is damaged"), std::string::npos) << message;
  EXPECT_EQ(SystemMode, SYSTEM_NONE);
}

}  // namespace
