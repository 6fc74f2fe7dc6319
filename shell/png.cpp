/*
 * Turns four-byte pixels into PNG data and back through libpng, in two ways. The file writer uses
 * the row interface, whose errors arrive by longjmp, so its cleanup sits in one setjmp branch; the
 * memory pair uses the png_image interface, which reports errors as return values. The folder
 * string ends in a slash because the path search joins folder, prefix and number without adding
 * one.
 */
#include "shell/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "shell/config.h"
#include "shell/console.h"

std::string Screenshot_Folder() {
  if (PicturesDirectory.empty()) return ProgramDirectory + "/screenshots/";
  // The user's pictures folder is made on first use; when that fails, the save
  // reports the folder it could not write to.
  std::error_code error;
  // The error_code overload keeps a failure from throwing; a folder that already exists is no
  // error.
  std::filesystem::create_directories(PicturesDirectory, error);
  return PicturesDirectory + "/";
}

// The counter stops on the free number, not past it, so once that file exists the next call steps
// over it. With *counter at 3 and files 3 and 4 present, the result ends in "5.png" and *counter
// is 5.
std::string Screenshot_NextPath(const std::string& folder, const char* prefix, int* counter) {
  for (;;) {
    std::string path = folder + prefix + std::to_string(*counter) + ".png";
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
    ++*counter;
  }
}

static void png_warning_callback(png_structp, png_const_charp message) {
  Debug_ErrorMsg("libpng warning:\r\n\r\n%s", message);
}

// libpng's error callback must not return: it jumps back to the recovery point.
static void png_error_callback(png_structp png_ptr, png_const_charp message) {
  Debug_ErrorMsg("libpng error:\r\n\r\n%s", message);
  // Lands in the setjmp branch of Screenshot_SavePNG, so one libpng error shows two messages: this
  // one and that branch's.
  png_longjmp(png_ptr, 1);
}

// Everything here is plain C data: a longjmp back into this frame must not skip a
// destructor. Locals that change after setjmp are volatile.
int Screenshot_SavePNG(const char* path, int width, int height, const uint8_t* pixels) {
  FILE* file = fopen(path, "wb");
  if (!file) {
    Debug_ErrorMsg("Couldn't open file for writing: %s", path);
    return 0;
  }
  png_structp png_ptr =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_callback, png_warning_callback);
  if (!png_ptr) {
    Debug_ErrorMsg("libpng error: png_ptr == NULL");
    fclose(file);
    return 0;
  }
  png_infop info_ptr = png_create_info_struct(png_ptr);
  if (!info_ptr) {
    Debug_ErrorMsg("libpng error: info_ptr == NULL");
    png_destroy_write_struct(&png_ptr, nullptr);
    fclose(file);
    return 0;
  }

  // Null until allocated, so a jump that comes before the malloc calls makes the cleanup free
  // nothing.
  png_bytep volatile row_data = nullptr;
  png_bytepp volatile rows = nullptr;
  // The direct call gives 0 and falls through. A png_error from any call below returns here with
  // 1, so this must stay ahead of them.
  if (setjmp(png_jmpbuf(png_ptr))) {
    Debug_ErrorMsg("libpng error: setjmp(png_jmpbuf(png_ptr)) != 0");
    free(rows);
    free(row_data);
    png_destroy_write_struct(&png_ptr, &info_ptr);
    fclose(file);
    return 0;
  }

  png_init_io(png_ptr, file);
  // libpng checks the size (zero, negative or beyond its limits is an error).
  png_set_IHDR(png_ptr, info_ptr, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png_ptr, info_ptr);

  // A negative size never gets this far: as png_uint_32 it is beyond libpng's limit, and
  // png_set_IHDR has already jumped away.
  const size_t w = (size_t)width, h = (size_t)height;
  // One block holds all rows and `rows` points into it: at 240 x 160 that is 115200 bytes, with a
  // row starting every 720.
  row_data = (png_bytep)malloc(w * 3 * h);
  rows = (png_bytepp)malloc(h * sizeof(png_bytep));
  // png_error doesn't return; the setjmp branch frees whichever of the two was allocated.
  if (!row_data || !rows) png_error(png_ptr, "Out of memory");
  if (!pixels) png_error(png_ptr, "No picture");
  for (size_t y = 0; y < h; y++) {
    png_bytep row = row_data + y * w * 3;
    rows[y] = row;
    const uint8_t* in = pixels + y * w * 4;
    for (size_t x = 0; x < w; x++) {
      row[x * 3 + 0] = in[x * 4 + 0];
      row[x * 3 + 1] = in[x * 4 + 1];
      row[x * 3 + 2] = in[x * 4 + 2];
    }
  }
  png_write_image(png_ptr, rows);
  png_write_end(png_ptr, nullptr);
  png_destroy_write_struct(&png_ptr, &info_ptr);
  free(rows);
  free(row_data);
  // Buffered data may reach the disk only at fclose, so a full disk can first show here and its
  // result decides success.
  int ok = fclose(file) == 0;
  if (!ok) Debug_ErrorMsg("Couldn't write file: %s", path);
  return ok;
}

int Png_Encode(int width, int height, const uint8_t* pixels, std::vector<uint8_t>& out) {
  if (width <= 0 || height <= 0 || !pixels) return 0;
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32)width;
  image.height = (png_uint_32)height;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  for (size_t i = 0; i < (size_t)width * height; i++) memcpy(&rgb[i * 3], pixels + i * 4, 3);
  png_alloc_size_t size = 0;
  // With a null buffer libpng only works out the size; the second call does the writing. A row
  // stride of 0 means packed rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) || size == 0) return 0;
  out.resize(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
    out.clear();
    return 0;
  }
  out.resize(size);
  return 1;
}

int Png_Decode(const uint8_t* data, size_t size, int max_width, int max_height, int* width, int* height,
               std::vector<uint8_t>& rgba) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!data || !png_image_begin_read_from_memory(&image, data, size)) return 0;
  // Tested on the header alone, before rgba grows, so the limits also bound the memory: 240 x 160
  // allows at most 153600 bytes.
  if (image.width == 0 || image.height == 0 || image.width > (png_uint_32)max_width ||
      image.height > (png_uint_32)max_height) {
    // A successful begin holds libpng state that only a finished read or this call releases.
    png_image_free(&image);
    return 0;
  }
  // Set after the header read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which computes from it. libpng then converts any PNG to four bytes.
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    rgba.clear();
    return 0;
  }
  *width = (int)image.width;
  *height = (int)image.height;
  return 1;
}
