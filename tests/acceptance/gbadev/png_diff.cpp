// Compares two PNG pictures pixel by pixel:
//   gbadev_png_diff EXPECTED.png ACTUAL.png
// Exit status 0 when both have the same size and the same RGB pixels; otherwise it
// prints the size or the number of differing pixels and the first one, and exits 1.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

static bool load(const char* path, png_image* image, std::vector<uint8_t>* pixels) {
  memset(image, 0, sizeof *image);
  image->version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(image, path)) {
    printf("can't read %s: %s\n", path, image->message);
    return false;
  }
  image->format = PNG_FORMAT_RGB;
  pixels->resize(PNG_IMAGE_SIZE(*image));
  if (!png_image_finish_read(image, nullptr, pixels->data(), 0, nullptr)) {
    printf("can't decode %s: %s\n", path, image->message);
    return false;
  }
  return true;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    printf("usage: gbadev_png_diff EXPECTED.png ACTUAL.png\n");
    return 2;
  }
  png_image a, b;
  std::vector<uint8_t> pa, pb;
  if (!load(argv[1], &a, &pa) || !load(argv[2], &b, &pb)) return 1;
  if (a.width != b.width || a.height != b.height) {
    printf("size %ux%u, expected %ux%u\n", b.width, b.height, a.width, a.height);
    return 1;
  }
  long differing = 0, first = -1;
  for (size_t i = 0; i < (size_t)a.width * a.height; i++)
    if (memcmp(&pa[3 * i], &pb[3 * i], 3) != 0) {
      if (first < 0) first = (long)i;
      differing++;
    }
  if (differing) {
    printf("%ld pixels differ; first at x=%ld y=%ld: %02X%02X%02X, expected %02X%02X%02X\n", differing,
           first % a.width, first / a.width, pb[3 * first], pb[3 * first + 1], pb[3 * first + 2], pa[3 * first],
           pa[3 * first + 1], pa[3 * first + 2]);
    return 1;
  }
  printf("pictures match (%ux%u)\n", a.width, a.height);
  return 0;
}
