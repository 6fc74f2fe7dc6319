// Checks that a PNG picture is one colour, or holds none of it:
//   png_colour_check PICTURE.png RRGGBB     every pixel is RRGGBB
//   png_colour_check PICTURE.png !RRGGBB    no pixel is RRGGBB
// Exit status 0 when it holds; otherwise it prints how many pixels break it and the
// first of them, and exits 1 (2 on bad arguments or an unreadable file).
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const bool none = argc == 3 && argv[2][0] == '!';
  const char* colour = argc == 3 ? argv[2] + (none ? 1 : 0) : "";
  if (argc != 3 || strlen(colour) != 6) {
    printf("usage: png_colour_check PICTURE.png [!]RRGGBB\n");
    return 2;
  }
  unsigned long rgb = strtoul(colour, nullptr, 16);
  const unsigned char want[3] = {(unsigned char)(rgb >> 16), (unsigned char)(rgb >> 8), (unsigned char)rgb};
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    printf("can't read %s: %s\n", argv[1], image.message);
    return 2;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    printf("can't decode %s: %s\n", argv[1], image.message);
    return 2;
  }
  size_t count = (size_t)image.width * image.height, wrong = 0, first = 0;
  for (size_t i = 0; i < count; i++)
    if ((memcmp(&pixels[3 * i], want, 3) == 0) == none && wrong++ == 0) first = i;
  if (wrong == 0) return 0;
  printf("%zu of %zu pixels break %s; first at x=%zu y=%zu: %02X%02X%02X\n", wrong, count, argv[2],
         first % image.width, first / image.width, pixels[3 * first], pixels[3 * first + 1], pixels[3 * first + 2]);
  return 1;
}
