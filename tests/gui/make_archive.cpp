// Packs files into a .zip, .7z or .gz for the window tests (libarchive's writer, the
// library the program reads them with).
//   make_archive OUT.(zip|7z|gz) FILE [NAME-INSIDE]
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

// Reads the whole input into memory, chooses the format from the output name's suffix, then writes
// a single regular-file entry. The suffix match is case-sensitive, and a name ending in neither
// .zip nor .7z takes the gzip branch.
static bool ends_with(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: make_archive OUT.(zip|7z|gz) FILE [NAME-INSIDE]\n");
    return 2;
  }
  std::string out = argv[1], in = argv[2];
  // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept;
  // "roms/a.gb" becomes "a.gb".
  std::string inside = argc > 3 ? argv[3] : in.substr(in.rfind('/') + 1);
  std::ifstream f(in, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // A file that can't be opened has failbit without eofbit, so the program stops here before
  // creating any output.
  if (!f.good() && !f.eof()) return 1;
  struct archive* a = archive_write_new();
  if (ends_with(out, ".zip")) {
    archive_write_set_format_zip(a);
  } else if (ends_with(out, ".7z")) {
    archive_write_set_format_7zip(a);
  } else {
    // The raw format adds no container of its own, so the result is just the file's bytes,
    // gzipped.
    archive_write_add_filter_gzip(a);
    archive_write_set_format_raw(a);
  }
  if (archive_write_open_filename(a, out.c_str()) != ARCHIVE_OK) {
    fprintf(stderr, "%s\n", archive_error_string(a));
    return 1;
  }
  struct archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, inside.c_str());
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  archive_entry_set_size(e, (la_int64_t)bytes.size());
  bool ok = archive_write_header(a, e) == ARCHIVE_OK &&
            archive_write_data(a, bytes.data(), bytes.size()) == (la_ssize_t)bytes.size();
  archive_entry_free(e);
  // Closing writes out what is still pending, so it comes first in the condition, runs even after
  // a failed write, and its own failure counts.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok ? 0 : 1;
}
