// The GBA cartridge loader: the image clamped to the cartridge space, the backup type,
// the header report, and every device powered on in a fixed order.
#include "gba/cartridge.h"

#include <algorithm>
#include <cstring>

#include "gba/backup.h"
#include "gba/bios.h"
#include "gba/cpu.h"
#include "gba/dma.h"
#include "gba/gba.h"
#include "gba/lcd.h"
#include "gba/memory.h"
#include "gba/sio.h"
#include "gba/runloop.h"
#include "gba/sound.h"
#include "gba/timers.h"
#include "shell/config.h"
#include "shell/console.h"

// Loads a cartridge image into the emulated machine and takes it out again. GBA_RomLoad first
// releases a game that is still loaded, then settles the ROM size and save type, loads the backup,
// prints the header report and starts the devices. Header problems are only reported; they do not
// stop a load. GBA_RomLoaded gates closing and resetting, and GBA_BiosPresent decides whether
// GBA_MemoryInit gets the BIOS image.
bool GBA_BiosPresent;
bool GBA_RomLoaded;

// The logo bitmap every cartridge header carries at 0x04.
static const uint8_t kHeaderLogo[156] = {
    0x24, 0xFF, 0xAE, 0x51, 0x69, 0x9A, 0xA2, 0x21, 0x3D, 0x84, 0x82, 0x0A, 0x84, 0xE4, 0x09, 0xAD,
    0x11, 0x24, 0x8B, 0x98, 0xC0, 0x81, 0x7F, 0x21, 0xA3, 0x52, 0xBE, 0x19, 0x93, 0x09, 0xCE, 0x20,
    0x10, 0x46, 0x4A, 0x4A, 0xF8, 0x27, 0x31, 0xEC, 0x58, 0xC7, 0xE8, 0x33, 0x82, 0xE3, 0xCE, 0xBF,
    0x85, 0xF4, 0xDF, 0x94, 0xCE, 0x4B, 0x09, 0xC1, 0x94, 0x56, 0x8A, 0xC0, 0x13, 0x72, 0xA7, 0xFC,
    0x9F, 0x84, 0x4D, 0x73, 0xA3, 0xCA, 0x9A, 0x61, 0x58, 0x97, 0xA3, 0x27, 0xFC, 0x03, 0x98, 0x76,
    0x23, 0x1D, 0xC7, 0x61, 0x03, 0x04, 0xAE, 0x56, 0xBF, 0x38, 0x84, 0x00, 0x40, 0xA7, 0x0E, 0xFD,
    0xFF, 0x52, 0xFE, 0x03, 0x6F, 0x95, 0x30, 0xF1, 0x97, 0xFB, 0xC0, 0x85, 0x60, 0xD6, 0x80, 0x25,
    0xA9, 0x63, 0xBE, 0x03, 0x01, 0x4E, 0x38, 0xE2, 0xF9, 0xA2, 0x34, 0xFF, 0xBB, 0x3E, 0x03, 0x44,
    0x78, 0x00, 0x90, 0xCB, 0x88, 0x11, 0x3A, 0x94, 0x65, 0xC0, 0x7C, 0x63, 0x87, 0xF0, 0x3C, 0xAF,
    0xD6, 0x25, 0xE4, 0x8B, 0x38, 0x0A, 0xAC, 0x72, 0x21, 0xD4, 0xF8, 0x07};

enum { HEADER_SIZE = 0xC0 };

// A NUL-terminated copy of a header field with non-printable bytes shown as ".".
static void PrintableField(char* out, const uint8_t* field, size_t length) {
  // `out` needs length + 1 bytes, since a field without a zero byte is copied whole before the
  // terminator.
  size_t i = 0;
  for (; i < length && field[i]; i++) out[i] = (field[i] >= 0x20 && field[i] < 0x7F) ? (char)field[i] : '.';
  out[i] = 0;
}

int GBA_CheckHeader(const uint8_t* rom, size_t size) {
  // Short images are read as if padded with zeros.
  uint8_t h[HEADER_SIZE] = {};
  // A null `rom` leaves all zeros, which gives 3 problems: logo, fixed byte and complement
  // (computed E7 against 00).
  if (rom) memcpy(h, rom, std::min<size_t>(size, HEADER_SIZE));
  int problems = 0;
  Console_Clear();
  Console_Print("Checking cartridge...\n");
  char title[13], code[5], maker[3];
  memcpy(title, h + 0xA0, 12);
  title[12] = 0;
  PrintableField(code, h + 0xAC, 4);
  PrintableField(maker, h + 0xB0, 2);
  Console_Print("Game title: %s\n", title);
  Console_Print("Game code: %s\n", code);
  Console_Print("Maker code: %s\n", maker);
  bool logo_ok = memcmp(h + 0x04, kHeaderLogo, sizeof(kHeaderLogo)) == 0;
  if (!logo_ok) problems++;
  Console_Print("Nintendo Logo... %s\n", logo_ok ? "OK" : "BAD [!]");
  uint8_t debug = h[0x9C];
  // Bit 2 triggers the report and bit 7 picks the message; 0x80 alone passes. 0x9C and 0x9E lie
  // inside the logo area, where the right bytes are 0x21 and 0xF8, so a value reported here or
  // below has also failed the logo check and counts twice.
  if ((debug & 0x84) == 0x04) {
    Console_Print("[!]Header byte 0x9C = %02X -> Debug (?)\n", debug);
    problems++;
  } else if ((debug & 0x84) == 0x84) {
    Console_Print("[!]Header byte 0x9C = %02X -> Debugging enabled!\n", debug);
    problems++;
  }
  if (h[0x9E] & 3) {
    Console_Print("[!]Header byte 0x9E = %02X -> Key number (?)\n", h[0x9E]);
    problems++;
  }
  bool fixed_ok = h[0xB2] == 0x96;
  if (!fixed_ok) problems++;
  Console_Print("Fixed 96h... %s\n", fixed_ok ? "OK" : "BAD [!]");
  Console_Print("Main unit code: %02X\n", h[0xB3]);
  Console_Print("Device type: %02X\n", h[0xB4]);
  Console_Print("Software version: %02X\n", h[0xBC]);
  uint32_t sum = 0;
  // The sum leaves out the check byte at 0xBD. If 0xB2 = 0x96 is the only nonzero byte, the result
  // is 0x100 - 0x96 - 0x19 = 0x51.
  for (int i = 0xA0; i <= 0xBC; i++) sum += h[i];
  uint8_t computed = (uint8_t)(0 - sum - 0x19);
  bool complement_ok = computed == h[0xBD];
  if (!complement_ok) problems++;
  Console_Print("Complement check: %02X -- Obtained: %02X -- %s\n", h[0xBD], computed,
                complement_ok ? "OK" : "BAD [!]");
  int type = GBA_SaveType >= 0 && GBA_SaveType < 8 ? GBA_SaveType : SAVE_UNKNOWN;
  Console_Print("Save type: %s", GBA_SaveTypeNames[type]);
  if (Config.debug_msg_enable && problems) Console_Show();
  return problems;
}

// Call this before GBA_RomLoad, which may clear the flag but never sets it.
void GBA_SetBiosPresent(int present) { GBA_BiosPresent = present != 0; }

// The backup is written before the memory is freed. A failed save still releases the cartridge, so
// the result is the caller's only sign of it; without a save the result is 1.
static int ReleaseCartridge(bool save) {
  int saved = save ? GBA_BackupSave() : 1;
  GBA_MemoryFree();
  GBA_RomLoaded = false;
  return saved;
}

int GBA_RomLoad(const uint8_t* bios, size_t bios_size, const uint8_t* rom, size_t rom_size) {
  // Must precede the detection below, which settles the save type for the new game.
  if (GBA_RomLoaded) ReleaseCartridge(true);
  if (!bios || !bios_size) GBA_BiosPresent = false;
  if (rom_size > GBA_ROM_MAX_SIZE) {
    Debug_ErrorMsg("Rom too big!\nSize = 0x%08X bytes\nMax = 0x02000000 bytes", (unsigned)rom_size);
    // Loading goes on with the clamped size: 0x02800000 bytes become 0x02000000.
    GBA_RomSize = GBA_ROM_MAX_SIZE;
  } else {
    GBA_RomSize = (uint32_t)rom_size;
  }
  // The save-type scan sees at least a zero-padded header.
  uint8_t padded[HEADER_SIZE] = {};
  if (rom && rom_size >= HEADER_SIZE) {
    GBA_DetectSaveType(rom, rom_size);
  } else {
    // A non-null `rom` is shorter than HEADER_SIZE here, so the copy fits.
    if (rom) memcpy(padded, rom, rom_size);
    GBA_DetectSaveType(padded, sizeof(padded));
  }
  GBA_BackupInit();
  GBA_BackupLoad();
  GBA_CheckHeader(rom, rom_size);
  GBA_CPUInit();
  GBA_LCDInit();
  GBA_TimersInit();
  GBA_DMAInit();
  // Also picks the renderer and decodes the DMA channels from the power-on registers.
  GBA_MemoryInit(GBA_BiosPresent ? bios : nullptr, GBA_BiosPresent ? bios_size : 0, rom, GBA_RomSize);
  GBA_SoundInit();
  GBA_SIOInit();
  GBA_ClockCarry = 0;
  GBA_NextEventClocks = 1;
  GBA_RomLoaded = true;
  return 1;
}

// The return value tells whether a cartridge was closed; `saved`, which may be null, tells how the
// save went.
int GBA_RomClose(int save, int* saved) {
  if (saved) *saved = 1;
  if (!GBA_RomLoaded) return 0;
  int ok = ReleaseCartridge(save != 0);
  if (saved) *saved = ok;
  return 1;
}

void GBA_Reset() {
  if (!GBA_RomLoaded) return;
  // GBA_Execute returns at once while the CPU is halted.
  GBA_HaltState = GBA_HALT_RUNNING;
  GBA_SWI(0x26);
  GBA_CPUState.R[15] += 4;  // the hard reset leaves R15 in the form an SWI returns with
  GBA_CPUFlushPipeline();
  // The interrupted program may have left this set, for instance through an invalid mode change.
  GBA_CPUExitRequest = false;
  GBA_CPUIdleLoop = false;
}
