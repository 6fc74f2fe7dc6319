/*
 * Finds the ROM inside a .zip, .7z or .gz file and unpacks it into a malloc'ed buffer, from a path
 * or from memory. Both entry points clear the results and hand an open callback to extract, which
 * loads the library on first use, enables only the formats the name calls for, and walks the
 * entries until one has a ROM ending. read_entry then unpacks that entry under a size limit. The
 * outcome is either the image with its name or a message for the user.
 */
#include "shell/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "shell/rom.h"

// libarchive and the dozen libraries it brings (XML, Unicode tables, crypto, four
// compressors) are opened the first time an archive is, not at start-up: most runs
// open no archive, and loading them would cost every run about 1.6 MB and its time.
#define ARCHIVE_FUNCTIONS(X)                                                                      \
  X(archive_read_new) X(archive_read_free) X(archive_read_support_filter_gzip)                    \
  X(archive_read_support_filter_none) X(archive_read_support_format_tar)                          \
  X(archive_read_support_format_raw) X(archive_read_support_format_7zip)                          \
  X(archive_read_support_format_zip) X(archive_read_open_filename) X(archive_read_open_memory)     \
  X(archive_read_next_header) X(archive_read_data) X(archive_error_string) X(archive_format)       \
  X(archive_filter_code) X(archive_entry_pathname) X(archive_entry_filetype)                      \
  X(archive_entry_size_is_set) X(archive_entry_size)

namespace {
struct Library {
// Each pointer takes its type from the declaration in archive.h, so calls through the struct are
// type-checked although the program does not link to the library.
#define ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
  ARCHIVE_FUNCTIONS(ARCHIVE_POINTER)
#undef ARCHIVE_POINTER
};
}  // namespace

static const char* const kLibraryName = "libarchive.so.13";

// The library's functions, or null with the reason in *why (not installed, too old).
static const Library* library(std::string* why) {
  // Kept for the life of the process: loading is tried once, and a failure is remembered and
  // reported again to later callers without another attempt.
  static Library lib;
  static bool tried = false, ok = false;
  static std::string failure;
  if (!tried) {
    tried = true;
    // The handle is never closed, because the pointers in lib must stay valid until the program
    // ends.
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      failure = std::string(kLibraryName) + " could not be loaded";
    } else {
      ok = true;
// One missing function makes the whole library unusable, so callers need not test single pointers.
// When several are missing, the message names the last one.
#define ARCHIVE_RESOLVE(name)                                        \
  lib.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (!lib.name) {                                                   \
    ok = false;                                                      \
    failure = std::string(kLibraryName) + " has no " #name;          \
  }
      ARCHIVE_FUNCTIONS(ARCHIVE_RESOLVE)
#undef ARCHIVE_RESOLVE
    }
  }
  // *why is written only on failure; on success the caller's string stays as it was.
  if (!ok) *why = failure;
  return ok ? &lib : nullptr;
}

enum { READ_BLOCK_BYTES = 64 * 1024 };

static bool ends_with_nocase(const char* text, const char* suffix) {
  // Compares the last m characters. A text shorter than the suffix is turned away first, since n -
  // m would wrap around to a huge index.
  size_t n = strlen(text), m = strlen(suffix);
  if (m > n) return false;
  for (size_t i = 0; i < m; i++)
    if (tolower((unsigned char)text[n - m + i]) != tolower((unsigned char)suffix[i])) return false;
  return true;
}

bool Archive_IsArchiveName(const char* path) {
  return path && (ends_with_nocase(path, ".zip") || ends_with_nocase(path, ".7z") || ends_with_nocase(path, ".gz"));
}

static std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Archive_SaveBasePath(const std::string& archive_path) {
  std::string base = File_StripExtension(archive_path);
  // game.gb.gz: the ROM's own ending goes too, so the save is game.sav as for game.gb.
  if (Rom_GetFileType(base.c_str()) != ROM_FILE_UNKNOWN && !Archive_IsArchiveName(base.c_str())) {
    // "game.gb.gz" arrives here as "game.gb" and becomes "game". A base that still ends as an
    // archive is left alone and loses only its last ending.
    std::string stripped = File_StripExtension(base);
    if (stripped.size() < base.size()) base = stripped;
  }
  return base;
}

static const char* const rom_endings_text = ".gb, .gbc, .cgb, .sgb, .gba, .agb or .bin";

static bool is_rom_name(const std::string& name) {
  // Only the two cartridge types count, so an archive inside the archive is passed over and not
  // unpacked.
  int type = Rom_GetFileType(name.c_str());
  return type == ROM_FILE_GB || type == ROM_FILE_GBA;
}

// Reads the current entry whole; 0 when it is larger than the largest cartridge (*too_big) or broken.
static int read_entry(const Library* L, struct archive* a, FileData* out, bool* too_big) {
  size_t capacity = 0, size = 0;
  uint8_t* data = nullptr;
  *too_big = false;
  for (;;) {
    // The buffer doubles from 64 KB up to 32 MB and is then capped at 32 MB plus one byte. That
    // extra byte tells the two cases apart: a ROM of exactly 32 MB leaves it unfilled and ends
    // normally, while a larger one fills it and comes back here with capacity above the limit.
    if (size == capacity) {
      if (capacity > ARCHIVE_MAX_ROM_BYTES) {
        *too_big = true;
        free(data);
        return 0;
      }
      size_t grown = capacity ? capacity * 2 : (size_t)READ_BLOCK_BYTES;
      if (grown > ARCHIVE_MAX_ROM_BYTES + 1) grown = ARCHIVE_MAX_ROM_BYTES + 1;
      // The result goes into a second pointer because a failed realloc leaves the old block
      // allocated, and it must still be freed.
      uint8_t* bigger = (uint8_t*)realloc(data, grown);
      if (!bigger) {
        free(data);
        return 0;
      }
      data = bigger;
      capacity = grown;
    }
    // Returns the bytes unpacked, 0 at the end of the entry, or a negative value on an error; it
    // may deliver less than was asked for, hence the loop.
    la_ssize_t n = L->archive_read_data(a, data + size, capacity - size);
    if (n < 0) {
      free(data);
      return 0;
    }
    if (n == 0) break;
    size += (size_t)n;
  }
  if (size > ARCHIVE_MAX_ROM_BYTES) {
    *too_big = true;
    free(data);
    return 0;
  }
  // Ownership passes to the caller here. An empty entry also arrives with an allocated block and
  // size 0, which extract frees.
  out->data = data;
  out->size = size;
  return 1;
}

// How the archive is opened, from a file or from memory, is all that differs between the two
// public functions; size is ignored for a file.
typedef int (*OpenFn)(const Library* L, struct archive* a, const void* source, size_t size);

static int extract(const char* archive_name, OpenFn open, const void* source, size_t source_size, ArchiveRom* rom,
                   std::string* error) {
  const std::string shown = base_name(archive_name);
  const bool gzip = ends_with_nocase(archive_name, ".gz");
  std::string why;
  const Library* L = library(&why);
  if (!L) {
    *error = "Archives cannot be opened: " + why + " (install the libarchive13 package). " + shown + " was not loaded.";
    return 0;
  }
  struct archive* a = L->archive_read_new();
  if (!a) {
    *error = "Not enough memory to open " + shown + ".";
    return 0;
  }
  if (gzip) {
    // A plain compressed ROM, or (named so) a tar of ROMs inside the gzip. Tar only
    // when the name says so: it would take a ROM of zero bytes for an empty tar.
    L->archive_read_support_filter_gzip(a);
    if (ends_with_nocase(archive_name, ".tar.gz")) L->archive_read_support_format_tar(a);
    L->archive_read_support_format_raw(a);
  } else if (ends_with_nocase(archive_name, ".7z")) {
    L->archive_read_support_filter_none(a);
    L->archive_read_support_format_7zip(a);
  } else {
    L->archive_read_support_filter_none(a);
    L->archive_read_support_format_zip(a);
  }
  // Builds the message for a broken archive, adding the library's own reason in brackets when
  // there is one. The text is copied, so the archive may be freed afterwards.
  auto damaged = [&](const char* why) {
    *error = "The archive " + shown + " is damaged or is not a " +
             (gzip ? std::string(".gz") : ends_with_nocase(archive_name, ".7z") ? std::string(".7z") : std::string(".zip")) +
             " file";
    if (why && *why) *error += std::string(" (") + why + ")";
    *error += ".";
  };
  if (open(L, a, source, source_size) != ARCHIVE_OK) {
    damaged(L->archive_error_string(a));
    L->archive_read_free(a);
    return 0;
  }
  int result = 0;
  bool found = false;
  for (;;) {
    struct archive_entry* entry = nullptr;
    int r = L->archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    // Results from ARCHIVE_WARN upwards still give a usable entry; only worse ones end the search.
    if (r < ARCHIVE_WARN) {
      damaged(L->archive_error_string(a));
      break;
    }
    // Only gzip's raw format has no real entry; it is named after the archive.
    bool raw = L->archive_format(a) == ARCHIVE_FORMAT_RAW;
    // The raw format accepts any bytes, so a file merely named .gz would pass as its own content.
    // Filter 0 is the outermost one and must be gzip.
    if (raw && L->archive_filter_code(a, 0) != ARCHIVE_FILTER_GZIP) {
      damaged("no gzip data");
      break;
    }
    std::string name;
    if (raw) {
      // Cuts off ".gz": "game.gb.gz" gives "game.gb". Raw is enabled only for names with that
      // ending, so three characters are there to remove.
      name = shown.substr(0, shown.size() - 3);
    } else {
      const char* n = L->archive_entry_pathname(entry);
      // Directories and links are skipped; asking for the next header also steps over their data.
      if (!n || L->archive_entry_filetype(entry) != AE_IFREG) continue;
      name = n;
    }
    if (!is_rom_name(name)) {
      // Raw data has a single entry, so there is nothing further to look at.
      if (raw) break;
      continue;
    }
    found = true;
    // A declared size allows refusal before anything is unpacked. Where no size is recorded, as
    // can happen with gzip, the limit in read_entry does the work.
    if (L->archive_entry_size_is_set(entry) && L->archive_entry_size(entry) > (la_int64_t)ARCHIVE_MAX_ROM_BYTES) {
      *error = "The ROM " + base_name(name) + " in " + shown +
               " is larger than 32 MB, the largest cartridge: it was not loaded.";
      break;
    }
    bool too_big = false;
    if (!read_entry(L, a, &rom->image, &too_big)) {
      if (too_big)
        *error = "The ROM " + base_name(name) + " in " + shown +
                 " is larger than 32 MB, the largest cartridge: it was not loaded.";
      else
        damaged(L->archive_error_string(a));
      break;
    }
    if (rom->image.size == 0) {
      free(rom->image.data);
      rom->image = {nullptr, 0};
      *error = "The ROM " + base_name(name) + " in " + shown + " is empty.";
      break;
    }
    rom->name = name;
    result = 1;
    break;
  }
  // Said only when the walk ended without a more exact message, such as that of a damaged archive.
  if (!result && !found && error->empty())
    *error = "The archive " + shown + " holds no ROM (a file ending in " + rom_endings_text + ").";
  L->archive_read_free(a);
  return result;
}

static int open_file(const Library* L, struct archive* a, const void* path, size_t) {
  return L->archive_read_open_filename(a, (const char*)path, READ_BLOCK_BYTES);
}
// The library reads straight from this memory, so it must stay valid until extract has freed the
// archive.
static int open_memory(const Library* L, struct archive* a, const void* data, size_t size) {
  return L->archive_read_open_memory(a, data, size);
}

int Archive_ExtractRom(const char* path, ArchiveRom* rom, std::string* error) {
  *rom = ArchiveRom();
  // Needed because extract adds its "holds no ROM" message only if the string is still empty.
  error->clear();
  return extract(path, open_file, path, 0, rom, error);
}

int Archive_ExtractRomFromMemory(const void* data, size_t size, const char* archive_name, ArchiveRom* rom,
                                 std::string* error) {
  *rom = ArchiveRom();
  error->clear();
  return extract(archive_name, open_memory, data, size, rom, error);
}
