// The settings file: any bytes through the reader, through the real file path for
// one input length in 16. Every setting must end up in its range, and what the writer makes
// of the result must read back to the same text.
#include <cmath>
#include <string>

#include "shell/config.h"
#include "tests/fuzz/fuzz_support.h"

static void check_ranges() {
  const ConfigSettings& c = Config;
  auto boolean = [](int v) { return v == 0 || v == 1; };
  if (!boolean(c.debug_msg_enable) || !boolean(c.load_boot_rom) || !boolean(c.high_performance_timer) ||
      !boolean(c.auto_close_debugger) || !boolean(c.sound_mute) || !boolean(c.enable_blur) ||
      !boolean(c.real_colors))
    Fuzz_Fail("a boolean setting is neither 0 nor 1");
  if (c.screen_size < 1 || c.screen_size > 3) Fuzz_Fail("screen_size out of range");
  if (c.frameskip < FRAMESKIP_AUTO || c.frameskip > 9) Fuzz_Fail("frameskip out of range");
  if (c.opengl_filter != OPENGL_FILTER_NEAREST && c.opengl_filter != OPENGL_FILTER_LINEAR)
    Fuzz_Fail("opengl_filter out of range");
  if (c.sound_buffer_lenght < 50 || c.sound_buffer_lenght > 250)
    Fuzz_Fail("sound_buffer_lenght out of range");
  if (c.channels_enabled < 0 || c.channels_enabled > 0xFF) Fuzz_Fail("channels_enabled out of range");
  if (!(c.volume >= 0 && c.volume <= 128) || std::isnan(c.volume)) Fuzz_Fail("volume out of range");
  if (c.hardware_type < HW_AUTO || c.hardware_type > HW_GBA) Fuzz_Fail("hardware_type out of range");
  if (c.serial_device != SERIAL_DEVICE_NONE && c.serial_device != SERIAL_DEVICE_GBPRINTER)
    Fuzz_Fail("serial_device out of range");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup(), true);
  (void)ready;
  if (size % 16 == 7) {
    const std::string path = Fuzz_ScratchDir() + "/Brindlecast.ini";
    Fuzz_WriteFile(path, std::vector<uint8_t>(data, data + size));
    Config_Read(path.c_str());
  } else {
    Config_Parse(reinterpret_cast<const char*>(data), size);
  }
  check_ranges();
  const std::string written = Config_Format();
  Config_Parse(written.data(), written.size());
  check_ranges();
  if (Config_Format() != written) Fuzz_Fail("settings written and read back differ");
  return 0;
}
