// The Configuration window's controls as plain values, the conversions between them
// and the settings, and the order in which closing the window applies them.
#pragma once

enum { CONFIG_CHANNEL_COUNT = 6 };

struct ConfigControls {
  int frameskip_index;  // "Auto", "0" .. "9"
  int zoom_index;       // "x1", "x2", "x3"
  bool debug_messages;
  bool boot_rom;
  bool high_performance_timer;
  int filter_index;  // "Nearest", "Linear"
  bool auto_close_debugger;
  int buffer_index;  // "50" .. "250"
  int volume;        // scroll bar position 0-128
  bool channels[CONFIG_CHANNEL_COUNT];  // Ch1-Ch4, Fifo A, Fifo B
  bool mute;
  int hardware_index;  // "Auto", "GB", "GBP", "SGB", "SGB2", "GBC", "GBA"
  int serial_index;    // "None", "GBPrinter"
  bool blur;
  bool real_colors;
};

// What applying needs from the rest of the program.
struct ConfigApplyOps {
  void (*resize_for_zoom)(int zoom);  // store the zoom in the video layer, refit the window
  void (*set_serial_device)(int device);
  void (*set_blur)(int on);
  void (*set_real_colors)(int on);
  void (*set_mute)(int on);  // with the menu's check mark
  void (*restart_message)();
  void (*write_config)();
};

ConfigControls ConfigDialog_LoadControls();
void ConfigDialog_ApplyControls(const ConfigControls& controls, const ConfigApplyOps& ops);

// The volume scroll bar's steps.
enum VolumeScroll {
  VOLUME_LINE_LEFT,
  VOLUME_LINE_RIGHT,
  VOLUME_PAGE_LEFT,
  VOLUME_PAGE_RIGHT,
  VOLUME_LEFT_END,
  VOLUME_RIGHT_END,
};
constexpr int VOLUME_MAX = 128;
int ConfigDialog_ScrollVolume(int position, int action);

// The GB palette swatch: client rectangle (80,309)-(165,327), both corners included.
constexpr int SWATCH_LEFT = 80, SWATCH_TOP = 309, SWATCH_RIGHT = 165, SWATCH_BOTTOM = 327;
bool ConfigDialog_SwatchHit(int x, int y);
