/*
 * Decodes the PNG pictures linked into the program through libpng's simplified interface and hands
 * out the linked texts as C strings. Both pictures go through Resources_DecodePNG. The icon is
 * decoded on first use and kept, while the splash picture is decoded anew into the caller's vector
 * at each call.
 */
#include "frontend/resources.h"

#include <png.h>

#include <cstring>

extern const unsigned char resource_icon_png[];
extern const size_t resource_icon_png_size;
extern const unsigned char resource_splash_png[];
extern const size_t resource_splash_png_size;
// The texts come without a size, so each array must end in a zero byte.
extern const unsigned char resource_about_txt[];
extern const unsigned char resource_license_txt[];
extern const unsigned char resource_readme_txt[];

bool Resources_DecodePNG(const uint8_t* data, size_t size, std::vector<uint32_t>* pixels, int* width,
                         int* height) {
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  // Set after the header is read, since that call fills in the file's own format; libpng then
  // converts any PNG to four bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  // Pictures of our own are small; anything huge is not one of them.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    png_image_free(&image);
    return false;
  }
  pixels->assign((size_t)image.width * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
    png_image_free(&image);
    pixels->clear();
    return false;
  }
  *width = (int)image.width;
  *height = (int)image.height;
  return true;
}

SDL_Surface* Resources_Icon() {
  static SDL_Surface* icon;
  // The surface points into this vector instead of copying it, so the pixels must live as long as
  // the icon does.
  static std::vector<uint32_t> pixels;
  static bool tried;
  if (!tried) {
    // Set before decoding, so a failure is remembered too and later calls return nullptr at once.
    tried = true;
    int w, h;
    if (Resources_DecodePNG(resource_icon_png, resource_icon_png_size, &pixels, &w, &h))
      icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
  }
  return icon;
}

bool Resources_SplashPixels(std::vector<uint32_t>* pixels, int* width, int* height) {
  return Resources_DecodePNG(resource_splash_png, resource_splash_png_size, pixels, width, height);
}

const char* Resources_AboutText() { return (const char*)resource_about_txt; }
const char* Resources_LicenseText() { return (const char*)resource_license_txt; }
const char* Resources_ReadmeText() { return (const char*)resource_readme_txt; }
