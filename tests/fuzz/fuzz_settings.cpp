// The second settings file: any bytes through the reader. Every value must end up in
// its range, and what the writer makes of the result must read back to the same text.
#include <string>

#include "shell/bindings.h"
#include "shell/frameloop.h"
#include "shell/settings.h"
#include "tests/fuzz/fuzz_support.h"

static void check_ranges() {
  const FrontendSettings& s = Settings;
  if (s.fullscreen != 0 && s.fullscreen != 1) Fuzz_Fail("fullscreen is neither 0 nor 1");
  if (s.run_in_background != 0 && s.run_in_background != 1) Fuzz_Fail("run_in_background is neither 0 nor 1");
  if (s.scale_mode != SCALE_WHOLE_MULTIPLE && s.scale_mode != SCALE_FILL_ASPECT) Fuzz_Fail("scale_mode out of range");
  if (s.recent_roms.size() > RECENT_ROM_COUNT) Fuzz_Fail("more than ten recent ROMs");
  for (const InputBinding& b : Input_Bindings) {
    if (b.vkey < 0 || b.vkey >= VKEY_COUNT) Fuzz_Fail("a key binding out of range");
    for (int pad : b.pad)
      if (pad < PAD_NONE || pad >= PAD_INPUT_COUNT) Fuzz_Fail("a pad binding out of range");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup(), true);
  (void)ready;
  Settings_Parse(reinterpret_cast<const char*>(data), size);
  check_ranges();
  const std::string written = Settings_Format();
  Settings_Parse(written.data(), written.size());
  check_ranges();
  if (Settings_Format() != written) Fuzz_Fail("settings written and read back differ");
  return 0;
}
