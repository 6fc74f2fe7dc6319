// Turns an assembled cartridge (header already giving its size) into a test image
// whose banks tell which is mapped:
//   gb_bank_image IN.gb OUT.gb [multicart]
// Every bank starts with a copy of the program's first 8 KB (so the code keeps
// running whatever is mapped at 0x0000), then 0x2000-0x3FFF holds the bank's number
// (low byte, high byte, repeated). Only bank 0 keeps the logo, and with `multicart`
// every sixteenth bank too, as a multi-game cartridge's second headers.
#include <cstdio>
#include <cstring>
#include <vector>

enum { BANK = 0x4000, CODE = 0x2000, LOGO = 0x104, LOGO_SIZE = 48 };

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "multicart") != 0)) {
    fprintf(stderr, "usage: gb_bank_image IN.gb OUT.gb [multicart]\n");
    return 2;
  }
  const bool multicart = argc == 4;
  FILE* in = fopen(argv[1], "rb");
  if (!in) {
    fprintf(stderr, "can't read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> rom;
  unsigned char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) rom.insert(rom.end(), buffer, buffer + n);
  fclose(in);
  if (rom.size() < 2 * BANK || rom.size() % BANK != 0) {
    fprintf(stderr, "%s is not a whole number of banks\n", argv[1]);
    return 1;
  }
  const size_t banks = rom.size() / BANK;
  for (size_t b = 0; b < banks; b++) {
    unsigned char* bank = rom.data() + b * BANK;
    if (b != 0) {
      memcpy(bank, rom.data(), CODE);
      if (!(multicart && b % 16 == 0)) memset(bank + LOGO, 0, LOGO_SIZE);
    }
    for (size_t i = CODE; i < BANK; i += 2) {
      bank[i] = (unsigned char)b;
      bank[i + 1] = (unsigned char)(b >> 8);
    }
  }
  FILE* out = fopen(argv[2], "wb");
  bool ok = out && fwrite(rom.data(), 1, rom.size(), out) == rom.size();
  if (out) ok = fclose(out) == 0 && ok;
  if (!ok) fprintf(stderr, "can't write %s\n", argv[2]);
  return ok ? 0 : 1;
}
