// The printer's side of the link: every input byte is one serial transfer (the game
// sends it, then reads the printer's answer), so any packet stream reaches the receiver,
// the stored packets, the decompression and the PNG page.
// Pages are written into a scratch folder and removed again.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gb/printer.h"
#include "shell/config.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string pages;
  static const bool ready = [] {
    Fuzz_Setup(Fuzz_ScratchDir().c_str());
    pages = Fuzz_ScratchDir() + "/screenshots";
    mkdir(pages.c_str(), 0700);
    return true;
  }();
  (void)ready;
  GB_PrinterReset();
  GB_Printer.print_counter = 0;
  for (size_t i = 0; i < size; i++) {
    GB_PrinterSend(data[i]);
    (void)GB_PrinterReceive();
  }
  if (GB_Printer.packet_count < 0 || GB_Printer.packet_count > GB_PRINTER_MAX_PACKETS)
    Fuzz_Fail("printer packet count out of range");
  // The decoder on its own as well, for streams that never print.
  static uint8_t image[GB_PRINTER_IMAGE_BYTES];
  GB_PrinterDecode(image);
  for (int n = 0; n < GB_Printer.print_counter; n++)
    unlink((pages + "/printer" + std::to_string(n) + ".png").c_str());
  GB_PrinterReset();
  return 0;
}
