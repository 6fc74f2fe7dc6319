#include "shell/config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/files.h"

ConfigSettings Config;
std::string ProgramDirectory = ".";
std::string BiosDirectory = "./bios";
std::string SettingsDirectory;
std::string PicturesDirectory;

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

void Config_SetProgramDirectory(const std::string& dir) {
  ProgramDirectory = dir;
  BiosDirectory = dir + "/bios";
  SettingsDirectory.clear();
  PicturesDirectory.clear();
}

std::string Config_SettingsDirectory() { return SettingsDirectory.empty() ? ProgramDirectory : SettingsDirectory; }

std::string Config_FilePath() { return Config_SettingsDirectory() + "/Brindlecast.ini"; }

void Config_SetGBPalette(uint8_t r, uint8_t g, uint8_t b) {
  Config.gb_palette[0] = r;
  Config.gb_palette[1] = g;
  Config.gb_palette[2] = b;
}

void Config_SetVolume(float volume, int channels_enabled) {
  if (!(volume >= 0)) volume = 0;  // also catches NaN
  if (volume > 128) volume = 128;
  Config.volume = volume;
  Config.channels_enabled = channels_enabled;
}

void Config_SetScreenSize(int zoom) {
  if (zoom > 3) zoom = 3;
  if (zoom < 1) zoom = 1;
  Config.screen_size = zoom;
}

// Name lists in file order; the in-memory value is the index (hardware types start
// at HW_AUTO = -1).
static const char* const filter_names[] = {"nearest", "linear"};
static const char* const serial_names[] = {"None", "GBPrinter"};
static const char* const hardware_names[] = {"Auto", "GB", "GBP", "SGB", "SGB2", "GBC", "GBA"};
enum { FILTER_COUNT = 2, SERIAL_COUNT = 2, HARDWARE_COUNT = 7 };

static const char* name_of(const char* const* names, int count, int index) {
  return index >= 0 && index < count ? names[index] : names[0];
}

static const char* boolean(int value) { return value ? "true" : "false"; }

std::string Config_Format() {
  char text[1024];
  snprintf(text, sizeof text,
           "[General]\r\n"
           "debug_msg_enable=%s\r\n"
           "screen_size=%d\r\n"
           "load_boot_rom=%s\r\n"
           "frameskip=%d\r\n"
           "high_performance_timer=%s\r\n"
           "opengl_filter=%s\r\n"
           "auto_close_debugger=%s\r\n"
           "\r\n"
           "[Sound]\r\n"
           "sound_buffer_lenght=%03d\r\n"
           "channels_enabled=#%02X\r\n"
           "volume=#%02X\r\n"
           "sound_mute=%s\r\n"
           "\r\n"
           "[GameBoy]\r\n"
           "hardware_type=%s\r\n"
           "serial_device=%s\r\n"
           "enable_blur=%s\r\n"
           "real_colors=%s\r\n"
           "gb_palette=#%02X%02X%02X\r\n"
           "\r\n",
           boolean(Config.debug_msg_enable), Config.screen_size, boolean(Config.load_boot_rom),
           Config.frameskip, boolean(Config.high_performance_timer),
           name_of(filter_names, FILTER_COUNT, Config.opengl_filter), boolean(Config.auto_close_debugger),
           Config.sound_buffer_lenght, (unsigned)Config.channels_enabled & 0xFFu,
           (unsigned)(int)Config.volume, boolean(Config.sound_mute),
           name_of(hardware_names, HARDWARE_COUNT, Config.hardware_type + 1),
           name_of(serial_names, SERIAL_COUNT, Config.serial_device), boolean(Config.enable_blur),
           boolean(Config.real_colors), Config.gb_palette[0], Config.gb_palette[1], Config.gb_palette[2]);
  return text;
}

void Config_Write(const char* path) {
  std::string file = path ? std::string(path) : Config_FilePath();
  std::string text = Config_Format();
  File_SaveAtomic(file.c_str(), text.data(), text.size());
}

// The file's contents with its end: every read below stops there.
struct IniText {
  const char* text;
  size_t size;
};

// The value of the first occurrence of `key` anywhere in the file: the text right
// after the name and the one character that should be the "=". Sections are not
// looked at. nullptr when the name isn't there; `*length` is what is left of the file.
static const char* find_value(const IniText& ini, const char* key, size_t* length) {
  size_t key_length = strlen(key);
  for (size_t at = 0; at + key_length <= ini.size; at++) {
    if (memcmp(ini.text + at, key, key_length) != 0) continue;
    size_t value = at + key_length + 1;
    if (value > ini.size) value = ini.size;
    *length = ini.size - value;
    return ini.text + value;
  }
  *length = 0;
  return nullptr;
}

static int read_boolean(const IniText& ini, const char* key, int fallback) {
  size_t length;
  const char* value = find_value(ini, key, &length);
  if (!value) return fallback;
  return length >= 4 && memcmp(value, "true", 4) == 0;
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two hex characters; -1 when either is missing or not a hex digit.
static int read_hex_pair(const char* value, size_t length) {
  if (length < 2) return -1;
  int high = hex_digit(value[0]), low = hex_digit(value[1]);
  if (high < 0 || low < 0) return -1;
  return high * 16 + low;
}

// "#XX" after the "=": the number, or `fallback` when there is no "#".
static int read_hash_hex(const IniText& ini, const char* key, int fallback) {
  size_t length;
  const char* value = find_value(ini, key, &length);
  if (!value || length < 1 || value[0] != '#') return fallback;
  return read_hex_pair(value + 1, length - 1);
}

// The index of the last name the value begins with ("GBC" is not taken for "GB"),
// 0 (the first name) when none matches, `fallback` when the key isn't there.
static int read_name(const IniText& ini, const char* key, const char* const* names, int count, int fallback) {
  size_t length;
  const char* value = find_value(ini, key, &length);
  int found = 0;
  if (!value) return fallback;
  for (int i = 0; i < count; i++) {
    size_t n = strlen(names[i]);
    if (length >= n && memcmp(value, names[i], n) == 0) found = i;
  }
  return found;
}

static int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void Config_Parse(const char* text, size_t size) {
  Config_SetDefaults();
  const IniText ini = {text, size};
  size_t length;
  const char* value;

  Config.debug_msg_enable = read_boolean(ini, "debug_msg_enable", Config.debug_msg_enable);

  value = find_value(ini, "screen_size", &length);
  if (value) {
    // Leading decimal digits as strtol reads them, from a bounded copy of the value.
    char digits[16];
    size_t n = length < sizeof digits - 1 ? length : sizeof digits - 1;
    memcpy(digits, value, n);
    digits[n] = '\0';
    long zoom = strtol(digits, nullptr, 10);
    Config_SetScreenSize(zoom > 3 ? 3 : zoom < 1 ? 1 : (int)zoom);
  }

  Config.load_boot_rom = read_boolean(ini, "load_boot_rom", Config.load_boot_rom);

  // A file without the key means no frame skip, not Auto. One digit is read.
  value = find_value(ini, "frameskip", &length);
  if (!value || length < 1)
    Config.frameskip = 0;
  else if (value[0] == '-')
    Config.frameskip = FRAMESKIP_AUTO;
  else
    Config.frameskip = clamp(value[0] - '0', 0, 9);

  Config.high_performance_timer = read_boolean(ini, "high_performance_timer", 0);
  Config.opengl_filter = read_name(ini, "opengl_filter", filter_names, FILTER_COUNT, Config.opengl_filter);
  Config.auto_close_debugger = read_boolean(ini, "auto_close_debugger", Config.auto_close_debugger);

  value = find_value(ini, "sound_buffer_lenght", &length);
  if (value) {
    int ms = length >= 3 ? 0 : -1;
    for (size_t i = 0; i < 3 && ms >= 0; i++)
      ms = value[i] >= '0' && value[i] <= '9' ? ms * 10 + (value[i] - '0') : -1;
    Config.sound_buffer_lenght = clamp(ms, 50, 250);
  }

  // A bad hex pair reads as -1; the mask keeps two hex digits in the file.
  int channels = read_hash_hex(ini, "channels_enabled", 0x3F) & 0xFF;
  int volume = read_hash_hex(ini, "volume", 0x40);
  Config_SetVolume((float)volume, channels);

  Config.sound_mute = read_boolean(ini, "sound_mute", Config.sound_mute);
  Config.hardware_type =
      read_name(ini, "hardware_type", hardware_names, HARDWARE_COUNT, Config.hardware_type + 1) - 1;
  Config.serial_device = read_name(ini, "serial_device", serial_names, SERIAL_COUNT, Config.serial_device);
  Config.enable_blur = read_boolean(ini, "enable_blur", Config.enable_blur);
  Config.real_colors = read_boolean(ini, "real_colors", Config.real_colors);

  value = find_value(ini, "gb_palette", &length);
  if (value && length >= 1 && value[0] == '#') {
    uint8_t rgb[3];
    for (size_t i = 0; i < 3; i++) {
      size_t at = 1 + 2 * i;
      rgb[i] =
          (uint8_t)(read_hex_pair(value + (at < length ? at : length), at < length ? length - at : 0) & 0xFF);
    }
    Config_SetGBPalette(rgb[0], rgb[1], rgb[2]);
  }
}

void Config_Read(const char* path) {
  Config_SetDefaults();
  std::string file = path ? std::string(path) : Config_FilePath();
  FileData data = File_LoadQuiet(file.c_str());
  if (!data.data || data.size == 0) return;
  Config_Parse((const char*)data.data, data.size);
  free(data.data);
}
