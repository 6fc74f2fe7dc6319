/*
 * Converts between the settings in Config and the plain values held by the Configuration controls.
 * Loading shifts and clamps numeric settings into a control's range; applying undoes the shifts,
 * writes Config and calls the supplied operations for effects beyond it. Applying does no
 * clamping, so it relies on indexes that are already in range.
 */
#include "frontend/configdialog_logic.h"

#include "shell/config.h"

static int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

ConfigControls ConfigDialog_LoadControls() {
  ConfigControls c{};
  // The setting starts at -1, so -1 becomes index 0 ("Auto") and 9 becomes index 10.
  c.frameskip_index = clamp(Config.frameskip + 1, 0, 10);
  c.zoom_index = clamp(Config.screen_size - 1, 0, 2);
  c.debug_messages = Config.debug_msg_enable != 0;
  c.boot_rom = Config.load_boot_rom != 0;
  c.high_performance_timer = Config.high_performance_timer != 0;
  c.filter_index = clamp(Config.opengl_filter, 0, 1);
  c.auto_close_debugger = Config.auto_close_debugger != 0;
  // Steps of 50 starting at 50: 150 gives index 2. Values between steps round down, so 120 gives
  // index 1 and is applied as 100.
  c.buffer_index = clamp((Config.sound_buffer_lenght - 50) / 50, 0, 4);
  c.volume = clamp((int)Config.volume, 0, VOLUME_MAX);
  for (int i = 0; i < CONFIG_CHANNEL_COUNT; i++) c.channels[i] = (Config.channels_enabled >> i & 1) != 0;
  c.mute = Config.sound_mute != 0;
  c.hardware_index = clamp(Config.hardware_type + 1, 0, 6);
  c.serial_index = clamp(Config.serial_device, 0, 1);
  c.blur = Config.enable_blur != 0;
  c.real_colors = Config.real_colors != 0;
  return c;
}

void ConfigDialog_ApplyControls(const ConfigControls& c, const ConfigApplyOps& ops) {
  Config.frameskip = c.frameskip_index - 1;

  int zoom = c.zoom_index + 1;
  // Compared before Config.screen_size is overwritten, so the window is refitted only when the
  // zoom changes.
  if (zoom != Config.screen_size) ops.resize_for_zoom(zoom);
  Config.screen_size = zoom;

  Config.debug_msg_enable = c.debug_messages;
  Config.load_boot_rom = c.boot_rom;

  int old_timer = Config.high_performance_timer;
  Config.high_performance_timer = c.high_performance_timer;

  Config.opengl_filter = c.filter_index;
  Config.auto_close_debugger = c.auto_close_debugger;

  int old_buffer = Config.sound_buffer_lenght;
  Config.sound_buffer_lenght = c.buffer_index * 50 + 50;

  // One bit per channel, the reverse of the load loop: ticking only the first and last gives 1 |
  // 32 = 33.
  int channels = 0;
  for (int i = 0; i < CONFIG_CHANNEL_COUNT; i++)
    if (c.channels[i]) channels |= 1 << i;
  Config_SetVolume((float)c.volume, channels);

  ops.set_mute(c.mute);
  Config.hardware_type = c.hardware_index - 1;
  ops.set_serial_device(c.serial_index);
  ops.set_blur(c.blur);
  ops.set_real_colors(c.real_colors);

  // These two are taken only at start-up.
  if (Config.sound_buffer_lenght != old_buffer || Config.high_performance_timer != old_timer)
    ops.restart_message();
  ops.write_config();
}

int ConfigDialog_ScrollVolume(int position, int action) {
  switch (action) {
    case VOLUME_LINE_LEFT: return position > 0 ? position - 1 : 0;
    case VOLUME_LINE_RIGHT: return position < VOLUME_MAX ? position + 1 : VOLUME_MAX;
    // Stops at the ends: 16 and anything below it go to 0, and 112 or more pages right to 128.
    case VOLUME_PAGE_LEFT: return position > 15 ? position - 16 : 0;
    case VOLUME_PAGE_RIGHT: return position < 112 ? position + 16 : VOLUME_MAX;
    case VOLUME_LEFT_END: return 0;
    case VOLUME_RIGHT_END: return VOLUME_MAX;
    default: return position;
  }
}

bool ConfigDialog_SwatchHit(int x, int y) {
  return x >= SWATCH_LEFT && x <= SWATCH_RIGHT && y >= SWATCH_TOP && y <= SWATCH_BOTTOM;
}
