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

// ---------------------------------------------------------------------------
// Without a boot ROM the machine starts as each model's boot ROM leaves it at 0x0100.

static uint16_t pair(uint8_t hi, uint8_t lo) { return (uint16_t)(hi << 8 | lo); }

// The colour boot ROM's title hash of a Nintendo game (licensee 01, directly or by the
// new code "01"), which it leaves in B when it runs a monochrome cartridge.
static uint8_t title_hash() {
  const uint8_t* h = GB_MemHost.rom;
  bool nintendo = h[0x14B] == 0x01 || (h[0x14B] == 0x33 && h[0x144] == '0' && h[0x145] == '1');
  if (!nintendo) return 0;
  uint8_t sum = 0;
  for (int i = 0x134; i <= 0x143; i++) sum = (uint8_t)(sum + h[i]);
  return sum;
}

static void startup_registers() {
  GB_CPURegistersState& r = GB_CPURegisters;
  const uint8_t* h = GB_MemHost.rom;
  const int hw = GB_HardwareType;
  r.sp = 0xFFFE;
  r.pc = 0x0100;
  if (hw == HW_GB || hw == HW_GBP) {
    // Z set; H and C set unless the header checksum is 0.
    r.af.w = pair(hw == HW_GB ? 0x01 : 0xFF, h[0x14D] ? 0xB0 : 0x80);
    r.bc.w = 0x0013;
    r.de.w = 0x00D8;
    r.hl.w = 0x014D;
  } else if (hw == HW_SGB || hw == HW_SGB2) {
    r.af.w = pair(hw == HW_SGB ? 0x01 : 0xFF, 0x00);
    r.bc.w = 0x0014;
    r.de.w = 0x0000;
    r.hl.w = 0xC060;
  } else if (GB_GBCMode) {
    // The GBA's boot ROM ends with an inc b: B = 1 and Z clear.
    r.af.w = pair(0x11, hw == HW_GBA ? 0x00 : 0x80);
    r.bc.w = pair(hw == HW_GBA ? 0x01 : 0x00, 0x00);
    r.de.w = 0xFF56;
    r.hl.w = 0x000D;
  } else {
    // A monochrome cartridge on colour hardware: B holds the title hash (plus one on
    // the GBA, whose inc b sets the flags), HL what the palette lookup left.
    uint8_t b = title_hash();
    uint8_t f = 0x80;
    if (hw == HW_GBA) {
      f = (uint8_t)(((b + 1) & 0xFF) == 0 ? 0x80 : 0x00) | ((b & 0x0F) == 0x0F ? 0x20 : 0x00);
      b = (uint8_t)(b + 1);
    }
    const bool found = hw == HW_GBA ? (b == 0x44 || b == 0x59) : (b == 0x43 || b == 0x58);
    r.af.w = pair(0x11, f);
    r.bc.w = pair(b, 0x00);
    r.de.w = 0x0008;
    r.hl.w = found ? 0x991A : 0x007C;
  }
}

// The I/O registers the boot ROMs leave differently per model (the common values are
// the devices' own power-on state).
static void startup_io() {
  uint8_t* io = GB_Memory.io;
  const int hw = GB_HardwareType;
  const bool colour_hw = hw == HW_GBC || hw == HW_GBA;
  io[GB_IO_IF] = 0xE1;  // the boot ROM ends in V-blank: its interrupt is requested
  io[GB_IO_DMA] = colour_hw ? 0x00 : 0xFF;
  // Serial: the colour boot ROMs leave the internal clock chosen (and the fast one in
  // colour mode).
  io[GB_IO_SC] = colour_hw ? (GB_GBCMode ? 0x03 : 0x01) : 0x00;
  if (hw == HW_GB || hw == HW_GBP) {
    // DIV reads 0xAB, 0xCC clocks into its count.
    GB_Devices.system_counter = 0xABCC;
    io[GB_IO_DIV] = 0xAB;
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
  if (!GB_Memory.boot_rom_loaded) {
    startup_registers();
    startup_io();
  }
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
  GB_MBCResetLine();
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
