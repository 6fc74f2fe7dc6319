// The GB machine's life cycle: loading a ROM with its saves, power-on, reset, close.
#include <cstdlib>
#include <cstring>
#include <string>

#include "gb/cartridge.h"
#include "gb/cpu.h"
#include "gb/devices.h"
#include "gb/gb.h"
#include "gb/lcd.h"
#include "gb/mbc.h"
#include "gb/memory.h"
#include "gb/render.h"
#include "gb/saves.h"
#include "gb/sgb.h"
#include "gb/sound.h"
#include "shell/common.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/files.h"

// The ROM path without the extension of its last component (a dot in a folder name
// stays where it is).
static std::string save_base_path(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot <= start) return path;
  return path.substr(0, dot);
}

int GB_RomLoad(const char* path) {
  FileData file = File_Load(path);
  if (!file.data) {
    Debug_ErrorMsg("Couldn't load data from %s.", path);
    return 0;
  }
  return GB_RomLoadImage(file.data, file.size, save_base_path(path));
}

int GB_RomLoadImage(uint8_t* image, size_t size, const std::string& save_base) {
  if (!Cartridge_Load(image, size)) {
    Debug_ErrorMsg("Error while loading cartridge.\nRead the console output for details.");
    free(image);
    return 0;
  }
  GB_SaveBasePath = save_base;
  GB_SaveRamRead();
  GB_RtcRead();
  GB_Init();
  FrameSkip_CounterGB.setting = 0;
  FrameSkip_CounterGB.counter = 0;
  return 1;
}

// The palette the colour models' boot ROM leaves for a monochrome game it knows no
// colours of its own for: a white, light green, blue and black background, and white,
// salmon, dark red and black for both sprite palettes.
static const uint16_t compatibility_bg[4] = {0x7FFF, 0x1BEF, 0x6180, 0x0000};
static const uint16_t compatibility_obj[4] = {0x7FFF, 0x421F, 0x1CF2, 0x0000};

// On colour hardware the boot ROM switches a monochrome cartridge (header byte 0x143
// bit 7 clear) to the compatibility mode and gives it a palette. Without a boot ROM the
// machine starts as the boot ROM would leave it; in colour mode its palette memory
// would power on white and the game would show nothing.
static bool starts_in_compatibility_mode() {
  return !GB_Memory.boot_rom_loaded && (GB_HardwareType == HW_GBC || GB_HardwareType == HW_GBA) && GB_MemHost.rom &&
         !(GB_MemHost.rom[0x143] & 0x80);
}

static void set_palette(uint8_t* ram, int palette, const uint16_t* colours) {
  for (int c = 0; c < 4; c++) {
    ram[(palette * 4 + c) * 2] = (uint8_t)colours[c];
    ram[(palette * 4 + c) * 2 + 1] = (uint8_t)(colours[c] >> 8);
  }
}

// Everything a power-on and a reset share, after the mode flags are settled.
static void power_on() {
  const bool compatibility = starts_in_compatibility_mode();
  if (compatibility) {
    GB_GBCMode = 0;
    GB_Memory.dmg_on_gbc = 1;
    GB_SelectRenderer();
  }
  GB_CPUInit();
  GB_LCDInit();
  GB_DevicesInit();
  GB_IOInit();
  if (compatibility) {
    set_palette(GB_BGPaletteRAM, 0, compatibility_bg);
    set_palette(GB_OBJPaletteRAM, 0, compatibility_obj);
    set_palette(GB_OBJPaletteRAM, 1, compatibility_obj);
  }
  GB_SoundInit();
  GB_ClearFrameBuffers();
  GB_SerialSetDevice(Config.serial_device);
  if (GB_SGBMode) SGB_Init();
  if (GB_CartridgeInfo.rtc) memset(GB_RTC.latched, 0, sizeof GB_RTC.latched);
  if (GB_CartridgeInfo.mbc == MBC_CAMERA) {
    Debug_ErrorMsg("Brindlecast was compiled without camera features.");
    Debug_DebugMsg("Camera functions won't be emulated... How about some screen noise instead? :)");
  }
}

void GB_Init() {
  GB_CPUClearReports();
  power_on();
}

void GB_End() {
  if (GB_SGBMode) SGB_End();
  GB_SerialSetDevice(SERIAL_DEVICE_NONE);  // the printer's buffers go with its device
  GB_SoundEnd();
}

void GB_Reset() {
  GB_End();
  GB_ClearFrameBuffers();
  if (GB_Memory.boot_rom_loaded) {
    GB_Memory.boot_rom_mapped = 1;
    if (GB_Memory.dmg_on_gbc) {
      GB_GBCMode = 1;
      GB_Memory.dmg_on_gbc = 0;
      GB_SelectRenderer();
    }
    GB_MemUpdateMap();
  }
  power_on();
  GB_FrameDone = 1;  // the frame loop ends the frame it was in
}

int GB_RomClose(int save) {
  int saved = 1;
  if (save) {
    saved = GB_SaveRamWrite();
    saved = GB_RtcWrite() && saved;
  }
  GB_End();
  GB_CartridgeFree();
  return saved;
}
