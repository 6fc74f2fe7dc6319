// The user settings: one variable per key of Brindlecast.ini, read directly by the
// devices that use them. Config_Read fills them at start-up; Config_Write saves them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum GB_HardwareTypeValue {
  HW_AUTO = -1,  // configuration only: choose from the cartridge header
  HW_GB = 0,
  HW_GBP = 1,
  HW_SGB = 2,
  HW_SGB2 = 3,
  HW_GBC = 4,
  HW_GBA = 5,
};

enum { OPENGL_FILTER_NEAREST = 0, OPENGL_FILTER_LINEAR = 1 };
enum { SERIAL_DEVICE_NONE = 0, SERIAL_DEVICE_GBPRINTER = 1 };
enum { FRAMESKIP_AUTO = -1 };

struct ConfigSettings {
  int debug_msg_enable;        // 0/1: show debug message boxes
  int screen_size;             // window zoom 1-3
  int load_boot_rom;           // 0/1: start from the GB boot ROM / GBA BIOS
  int frameskip;               // 0-9, or FRAMESKIP_AUTO
  int high_performance_timer;  // 0/1: pace with the high-resolution counter
  int opengl_filter;           // OPENGL_FILTER_*
  int auto_close_debugger;     // 0/1: close debugger windows with the ROM
  int sound_buffer_lenght;     // audio buffering in ms, 50-250
  int channels_enabled;        // bits 0-3 tone/noise channels, bits 4-5 GBA FIFO A/B
  float volume;                // 0-128; samples are scaled by volume / 128
  int sound_mute;              // 0/1
  int hardware_type;           // GB_HardwareTypeValue (HW_AUTO allowed)
  int serial_device;           // SERIAL_DEVICE_*
  int enable_blur;             // 0/1: blend consecutive GB frames
  int real_colors;             // 0/1: GBC colour correction
  uint8_t gb_palette[3];       // red, green, blue of the monochrome GB screen
};

extern ConfigSettings Config;

// Puts every setting back to its default (the values used when there is no file).
void Config_SetDefaults();
// Reads "<ProgramDirectory>/Brindlecast.ini" (or `path` when given). A missing or
// empty file leaves the defaults.
void Config_Read(const char* path = nullptr);
// Writes the file whole; silent when it can't be created.
void Config_Write(const char* path = nullptr);
// The file's text for the current settings (22 lines, CR LF).
std::string Config_Format();
// Sets every setting from a file's contents (not NUL-terminated; never read past
// `size`). Malformed values become what the reading rules make of them.
void Config_Parse(const char* text, size_t size);
// "<settings folder>/Brindlecast.ini"
std::string Config_FilePath();
// The folder of Brindlecast.ini (and of any other settings file beside it), without
// a trailing separator: ProgramDirectory unless the user's folders are in use.
std::string Config_SettingsDirectory();

// The directory of the executable, without a trailing separator. Set once at
// start-up; bios/, screenshots/ and the ini file are found through it.
extern std::string ProgramDirectory;
// Where the GBA BIOS and the GB boot ROMs are looked for: ProgramDirectory + "/bios"
// unless a tool points it elsewhere (the headless runner's --bios).
extern std::string BiosDirectory;
// When not empty: the folder of the settings / of screenshots and printer pages
// instead of the program's own (set by Config_ChooseDirectories for an installed copy).
extern std::string SettingsDirectory;
extern std::string PicturesDirectory;
// Sets ProgramDirectory and with it BiosDirectory; everything lives beside the program.
void Config_SetProgramDirectory(const std::string& dir);
// Start-up's choice: a program folder we can write to that is not the bin/ folder of
// an installation (the build folder, a portable copy) keeps everything beside the
// program. Otherwise the settings and bios/ go to $XDG_CONFIG_HOME/brindlecast
// (default ~/.config/brindlecast, created) and screenshots and printer pages to
// $XDG_PICTURES_DIR/Brindlecast (default ~/Pictures/Brindlecast, created when one is
// saved). Returns 1 when the user's folders are in use.
int Config_ChooseDirectories(const std::string& program_dir);

// Setters for the file reader and the configuration dialog. The sound units and the
// picture conversion read Config on every use; the monochrome GB colour is taken by
// the cartridge loader (a running DMG game gets it from GB_SetDMGShades).
void Config_SetGBPalette(uint8_t r, uint8_t g, uint8_t b);
void Config_SetVolume(float volume, int channels_enabled);  // volume clamped to 0-128
void Config_SetScreenSize(int zoom);                        // clamped to 1-3
