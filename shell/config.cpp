#include "shell/config.h"

ConfigSettings Config;
std::string ProgramDirectory = ".";

void Config_SetDefaults() {
  Config.debug_msg_enable = 0;
  Config.screen_size = 2;
  Config.load_boot_rom = 0;
  Config.frameskip = FRAMESKIP_AUTO;
  Config.high_performance_timer = 0;
  Config.opengl_filter = OPENGL_FILTER_NEAREST;
  Config.auto_close_debugger = 0;
  Config.sound_buffer_lenght = 100;
  Config.channels_enabled = 0x3F;
  Config.volume = 0x40;
  Config.sound_mute = 0;
  Config.hardware_type = HW_AUTO;
  Config.serial_device = SERIAL_DEVICE_GBPRINTER;
  Config.enable_blur = 0;
  Config.real_colors = 0;
  Config.gb_palette[0] = 0xB0;
  Config.gb_palette[1] = 0xFF;
  Config.gb_palette[2] = 0xB0;
}

// The defaults hold before Config_Read runs (tests and tools that never read a file).
static const bool defaults_set = (Config_SetDefaults(), true);

void Config_SetProgramDirectory(const std::string& dir) { ProgramDirectory = dir; }
