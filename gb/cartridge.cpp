// The GB cartridge loader: checks and reports the header, chooses the hardware type,
// loads the boot ROM, installs the controller and builds the machine's memory.
#include "gb/cartridge.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gb/gb.h"
#include "gb/mbc.h"
#include "gb/memory.h"
#include "gb/render.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/files.h"

// Takes a ROM image from raw bytes to a machine ready to run, in two phases. Cartridge_Load first
// reads the header and refuses what it cannot run, holding its results in locals, so the previous
// cartridge stays installed if it gives up. Only then does it release the old memory through
// GB_CartridgeFree and fill GB_CartridgeInfo, the mode globals, GB_MemHost and GB_Memory, with the
// controller and renderer set up last. The static tables turn header codes into names and into the
// controller, battery and clock settings.
int GB_HardwareType = HW_GB;
// This and GB_GBCMode are derived from GB_HardwareType on each successful load and are never both
// 1; plain GB and GBP leave both at 0.
int GB_SGBMode = 0;
int GB_GBCMode = 0;
// Replaced as a whole by a successful load. GB_CartridgeFree does not clear it, so it still
// describes the last cartridge after a release.
GB_CartridgeInfoRecord GB_CartridgeInfo;

// Compared with the 48 header bytes from 0x104 to 0x133. A mismatch is reported but does not stop
// the load.
const uint8_t GB_NintendoLogo[48] = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0C, 0x00, 0x0D,
    0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E, 0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99,
    0xBB, 0xBB, 0x67, 0x63, 0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

struct HardwareRow {
  const char* name;       // configuration text
  const char* boot_file;  // in bios/
  const char* console;    // the loader's line
};
// Indexed directly by the HW_ constants, so the rows must stay in the order of those values, from
// HW_GB to HW_GBA.
static const HardwareRow hardware_rows[] = {
    {"GB", "dmg_rom.bin", "Loading in GB mode...\n"},
    {"GBP", "mgb_rom.bin", "Loading in GBP mode...\n"},
    {"SGB", "sgb_rom.bin", "Loading in SGB mode...\n"},
    {"SGB2", "sgb2_rom.bin", "Loading in SGB2 mode...\n"},
    {"GBC", "cgb_rom.bin", "Loading in GBC mode...\n"},
    {"GBA", "agb_rom.bin", "Loading in GBA mode...\n"},
};

// A value outside the table reads as "Auto", matching Cartridge_Load, which takes such a setting
// as a request to choose the type from the header.
const char* GB_HardwareName(int type) {
  if (type < HW_GB || type > HW_GBA) return "Auto";
  return hardware_rows[type].name;
}

// ---------------------------------------------------------------------------
// Licensee table

struct LicenseeRow {
  // Two characters and the terminator that the string initialiser adds.
  char code[3];
  const char* name;
};
// Serves both licensee formats: new codes are already two characters, and old one-byte codes are
// first written as two hex digits. Letters must be upper case, because the lookup is exact and the
// old codes are formatted with %02X.
static const LicenseeRow licensees[] = {
    {"00", "None"}, {"01", "Nintendo"}, {"08", "Capcom"}, {"09", "Hot-B"}, {"0A", "Jaleco"},
    {"0B", "Coconuts"}, {"0C", "Elite Systems"}, {"13", "Electronic Arts"}, {"18", "Hudson Soft"},
    {"19", "ITC Entertainment"}, {"1A", "Yanoman"}, {"1D", "Clary"}, {"1F", "Virgin"},
    {"20", "KSS"}, {"22", "POW"}, {"24", "PCM Complete"}, {"25", "San-X"},
    {"28", "Kemco Japan"}, {"29", "Seta"}, {"2L", "Tamsoft"}, {"30", "Infogrames"},
    {"31", "Nintendo"}, {"32", "Bandai"}, {"33", "Ocean/Acclaim"}, {"34", "Konami"},
    {"35", "Hector"}, {"37", "Taito"}, {"38", "Hudson"}, {"39", "Banpresto"},
    {"3C", "Entertainment i"}, {"3E", "Gremlin"}, {"41", "Ubi Soft"}, {"42", "Atlus"},
    {"44", "Malibu"}, {"47", "Spectrum Holobyte"}, {"46", "Angel"}, {"49", "Irem"},
    {"4A", "Virgin"}, {"4D", "Malibu"}, {"4F", "U.S. Gold"}, {"4J", "Fox Interactive"},
    {"4K", "Time Warner"}, {"4S", "Black Pearl"}, {"50", "Absolute"}, {"51", "Acclaim"},
    {"52", "Activision"}, {"53", "American Sammy"}, {"54", "Konami"}, {"55", "Hi Tech Entertainment"},
    {"56", "LJN"}, {"57", "Matchbox"}, {"58", "Mattel"}, {"59", "Milton Bradley"},
    {"5A", "Mindscape"}, {"5B", "Romstar"}, {"5C", "Naxat Soft"}, {"5D", "Tradewest"},
    {"60", "Titus"}, {"61", "Virgin"}, {"64", "LucasArts"}, {"67", "Ocean"},
    {"69", "Electronic Arts"}, {"6E", "Elite Systems"}, {"6F", "Electro Brain"}, {"70", "Infogrames"},
    {"71", "Interplay"}, {"72", "Broderbund"}, {"73", "Sculptured Software"}, {"75", "SCi"},
    {"78", "THQ"}, {"79", "Accolade"}, {"7A", "Triffix Entertainment"}, {"7C", "Microprose"},
    {"7D", "Universal Interactive"}, {"7F", "Kemco"}, {"80", "Misawa"}, {"83", "LOZC"},
    {"86", "Tokuma Shoten"}, {"87", "Tsukuda Original"}, {"8B", "Bullet-Proof Software"},
    {"8C", "Vic Tokai"}, {"8E", "Ape"}, {"8F", "I'Max"}, {"8M", "Cyber Front"},
    {"91", "Chun Soft"}, {"92", "Video System"}, {"93", "Tsuburaya"}, {"95", "Varie"},
    {"96", "Yonezawa/S'Pal"}, {"97", "Kaneko"}, {"99", "Arc"}, {"9A", "Nihon Bussan"},
    {"9B", "Tecmo"}, {"9C", "Imagineer"}, {"9D", "Banpresto"}, {"9F", "Nova"},
    {"A1", "Hori Electric"}, {"A2", "Bandai"}, {"A4", "Konami"}, {"A6", "Kawada"},
    {"A7", "Takara"}, {"A9", "Technos Japan"}, {"AA", "Broderbund"}, {"AC", "Toei Animation"},
    {"AD", "Toho"}, {"AF", "Namco"}, {"AG", "Playmates"}, {"AL", "Media Factory"},
    {"B0", "Acclaim"}, {"B1", "ASCII or Nexoft"}, {"B2", "Bandai"}, {"B4", "Enix"},
    {"B6", "HAL"}, {"B7", "SNK"}, {"B9", "Pony Canyon"}, {"BA", "Culture Brain"},
    {"BB", "Sunsoft"}, {"BD", "Sony Imagesoft"}, {"BF", "Sammy"}, {"BL", "MTO"},
    {"C0", "Taito"}, {"C2", "Kemco"}, {"C3", "Squaresoft"}, {"C4", "Tokuma Shoten"},
    {"C5", "Data East"}, {"C6", "Tonkin House"}, {"C8", "Koei"}, {"C9", "UFL"},
    {"CA", "Ultra"}, {"CB", "Vap"}, {"CC", "Use"}, {"CD", "Meldac"},
    {"CE", "Pony Canyon"}, {"CF", "Angel"}, {"D0", "Taito"}, {"D1", "Sofel"},
    {"D2", "Quest"}, {"D3", "Sigma Enterprises"}, {"D4", "Ask Kodansha"}, {"D6", "Naxat Soft"},
    {"D7", "Copya Systems"}, {"D9", "Banpresto"}, {"DA", "Tomy"}, {"DB", "LJN"},
    {"DD", "NCS"}, {"DE", "Human"}, {"DF", "Altron"}, {"DK", "Kodansha"},
    {"E0", "Jaleco"}, {"E1", "Towachiki"}, {"E2", "Uutaka"}, {"E3", "Varie"},
    {"E4", "T&E Soft"}, {"E5", "Epoch"}, {"E7", "Athena"}, {"E8", "Asmik"},
    {"E9", "Natsume"}, {"EA", "King Records"}, {"EB", "Atlus"}, {"EC", "Epic/Sony Records"},
    {"EE", "IGS"}, {"EJ", "Virtual Toys"}, {"F0", "A Wave"}, {"F3", "Extreme Entertainment"},
    {"FB", "Psygnosis"}, {"FF", "LJN"},
};
// Stops the build when a row is added or lost by accident; a deliberate change to the table must
// change this number too.
static_assert(sizeof licensees / sizeof licensees[0] == 166, "the licensee table has 166 rows");

// Linear scan in which the first matching row wins. The old code 0x0A arrives as '0' and 'A' and
// gives "Jaleco".
const char* GB_LicenseeName(char c0, char c1) {
  for (const LicenseeRow& row : licensees)
    if (row.code[0] == c0 && row.code[1] == c1) return row.name;
  return "Unknown";
}

// ---------------------------------------------------------------------------
// Cartridge types

struct CartridgeTypeRow {
  uint8_t code;
  const char* name;
  // Otherwise an MBC_ constant, which ends up as the argument of GB_MBCInstall.
  int kind;  // -1: not supported
  int battery;
  int rtc;
};
// Codes with kind -1 are listed only so that the report can name them; the loader refuses them
// just as it refuses a code with no row.
static const CartridgeTypeRow cartridge_types[] = {
    {0x00, "ROM ONLY", MBC_NONE, 0, 0},
    {0x01, "MBC1", MBC_MBC1, 0, 0},
    {0x02, "MBC1+RAM", MBC_MBC1, 0, 0},
    {0x03, "MBC1+RAM+BATTERY", MBC_MBC1, 1, 0},
    {0x05, "(MBC2)", MBC_MBC2, 0, 0},
    {0x06, "MBC2+BATTERY", MBC_MBC2, 1, 0},
    {0x08, "(ROM+RAM) ", MBC_NONE, 0, 0},
    // The battery keeps this cartridge's RAM like any other: it gets a save file.
    {0x09, "(ROM+RAM+BATTERY)", MBC_NONE, 1, 0},
    {0x0B, "MMM01", MBC_MMM01, 0, 0},
    {0x0C, "(MMM01+RAM)", MBC_MMM01, 0, 0},
    {0x0D, "MMM01+RAM+BATTERY", MBC_MMM01, 1, 0},
    {0x0F, "(MBC3+TIMER+BATTERY)", MBC_MBC3, 1, 1},
    {0x10, "MBC3+TIMER+RAM+BATTERY", MBC_MBC3, 1, 1},
    {0x11, "MBC3", MBC_MBC3, 0, 0},
    {0x12, "(MBC3+RAM)", MBC_MBC3, 0, 0},
    {0x13, "MBC3+RAM+BATTERY", MBC_MBC3, 1, 0},
    {0x15, "(MBC4)", -1, 0, 0},
    {0x16, "(MBC4+RAM)", -1, 0, 0},
    {0x17, "(MBC4+RAM+BATTERY)", -1, 0, 0},
    {0x19, "MBC5", MBC_MBC5, 0, 0},
    {0x1A, "MBC5+RAM", MBC_MBC5, 0, 0},
    {0x1B, "MBC5+RAM+BATTERY", MBC_MBC5, 1, 0},
    {0x1C, "MBC5+RUMBLE", MBC_MBC5_RUMBLE, 0, 0},
    {0x1D, "(MBC5+RUMBLE+RAM)", MBC_MBC5_RUMBLE, 0, 0},
    {0x1E, "MBC5+RUMBLE+RAM+BATTERY", MBC_MBC5_RUMBLE, 1, 0},
    {0x20, "MBC6+RAM+BATTERY ???", MBC_MBC6, 1, 0},
    {0x22, "MBC7+RAM+BATTERY ???", MBC_MBC7, 1, 0},
    {0x97, " ??? ", -1, 0, 0},
    {0x99, " ??? ", -1, 0, 0},
    {0xBE, " ??? ", -1, 0, 0},
    {0xEA, " ??? ", -1, 0, 0},
    {0xFC, "CAMERA", MBC_CAMERA, 1, 0},
    {0xFD, "BANDAI TAMA5", -1, 0, 0},
    {0xFE, "HuC3", -1, 0, 0},
    {0xFF, "HuC1+RAM+BATTERY", MBC_HUC1, 1, 0},
};

// Returns a pointer into the static table, so it stays valid and is not freed. It is null for an
// unlisted code such as 0x04, which callers must test for.
static const CartridgeTypeRow* find_type(uint8_t code) {
  for (const CartridgeTypeRow& row : cartridge_types)
    if (row.code == code) return &row;
  return nullptr;
}

const char* GB_CartridgeTypeName(uint8_t code) {
  const CartridgeTypeRow* row = find_type(code);
  return row ? row->name : "Unknown";
}

// ---------------------------------------------------------------------------

void GB_CartridgeFree() {
  // Freeing null does nothing, and the pointers are nulled below, so this may run before the first
  // load or twice in a row. All three buffers must come from the malloc family.
  free(GB_MemHost.rom);
  free(GB_MemHost.ram);
  free(GB_MemHost.boot_rom);
  GB_MemHost.rom = nullptr;
  GB_MemHost.ram = nullptr;
  GB_MemHost.ram_banks = 0;
  GB_MemHost.boot_rom = nullptr;
  GB_MemHost.boot_rom_size = 0;
  GB_Memory.boot_rom_loaded = 0;
  GB_Memory.boot_rom_mapped = 0;
  // Comes last so that the map is updated from the emptied state and not from pointers that were
  // just freed.
  GB_MemUpdateMap();
}

// The unsigned parameter matters: isprint is undefined for negative values other than EOF, which a
// plain char of 0x80 or more could produce.
static char printable(uint8_t c) { return isprint(c) ? (char)c : '.'; }

static bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Reads the boot ROM of the type from bios/. A file too short for the range the bus
// maps from it is reported and not used.
static void load_boot_rom(int type, uint8_t** image, size_t* size) {
  *image = nullptr;
  *size = 0;
  // The outputs are already null and zero here, so every early return means "run without a boot
  // ROM" and is not an error for the caller.
  if (!Config.load_boot_rom) return;
  const char* file = hardware_rows[type].boot_file;
  std::string path = BiosDirectory + "/" + file;
  // A missing boot ROM is an ordinary case and passes without a message.
  if (!file_exists(path)) return;
  FileData data = File_Load(path.c_str());
  if (!data.data) return;
  size_t needed = type == HW_GBC ? GB_BOOT_ROM_GBC_SIZE : GB_BOOT_ROM_DMG_SIZE;
  if (data.size < needed) {
    Console_Print("[!]Boot ROM %s is too short (%zu bytes, %zu needed): not used.\n", file, data.size, needed);
    free(data.data);
    return;
  }
  // From here the buffer belongs to the caller, which must free it or hand it to GB_MemHost.
  Console_Print("Boot ROM loaded from %s!\n", file);
  *image = data.data;
  *size = data.size;
}

// Returns 1 when the cartridge is installed and 0 when it is refused. On success the image belongs
// to GB_MemHost and GB_CartridgeFree later frees it, so it must be a malloc buffer and not the one
// already installed. On refusal it is not freed here and stays with the caller.
int Cartridge_Load(uint8_t* image, size_t size) {
  const bool debug = Config.debug_msg_enable != 0;
  // Collects problems that do not stop the load. It is set only with debug messages enabled, and
  // its one effect is to open the console at the end.
  bool warning = false;
  Console_Clear();
  Console_Print("Checking cartridge...\n");
  // Two banks is the smallest size a header can declare. Passing this test also keeps every fixed
  // header offset read below, up to 0x14F, inside the image.
  if (!image || size < 0x150 || size < 2 * (size_t)GB_ROM_BANK_SIZE) {
    Console_Print("[!]File is too small to be a GB cartridge (%zu bytes, at least %d needed).\n", size,
                  2 * GB_ROM_BANK_SIZE);
    Console_Show();
    return 0;
  }

  GB_CartridgeInfoRecord info = {};
  memcpy(info.title, image + 0x134, 16);
  // The title field can fill all 16 bytes without a terminator, so one is added after them.
  info.title[16] = '\0';
  if (image[0x14B] == 0x33) info.title[12] = '\0';
  Console_Print("Game title: %s\n", info.title);

  uint8_t dest = image[0x14A];
  Console_Print("Destination: %s (%02X)\n", dest == 0 ? "Japan" : dest == 1 ? "Non-Japan" : "Unknown", dest);

  // The value 0x33 in the old licensee byte means that the real code is the two characters at
  // 0x144 and 0x145.
  if (image[0x14B] == 0x33) {
    char c0 = (char)image[0x144], c1 = (char)image[0x145];
    Console_Print("Licensee (new): %s (%c%c)\n", GB_LicenseeName(c0, c1), printable(image[0x144]),
                  printable(image[0x145]));
  } else {
    char hex[3];
    snprintf(hex, sizeof hex, "%02X", image[0x14B]);
    Console_Print("Licensee (old): %s (%02X)\n", GB_LicenseeName(hex[0], hex[1]), image[0x14B]);
  }
  Console_Print("Rom version: %02X\n", image[0x14C]);
  Console_Print("GBC flag = %02X\n", image[0x143]);

  const uint8_t gbc_flag = image[0x143];
  // Bit 7 alone decides. An unknown flag such as 0x84 is reported below but still counts as GBC
  // capable.
  const bool gbc_capable = gbc_flag & 0x80;
  if (gbc_capable && gbc_flag != 0x80 && gbc_flag != 0xC0) {
    Console_Print("[!]Unknown GBC flag...\n");
    if (debug) warning = true;
  }
  // The SGB flag counts only together with the new licensee format; 0x03 alone is not enough.
  const bool sgb_capable = image[0x146] == 0x03 && image[0x14B] == 0x33;

  int type = Config.hardware_type;
  // A valid configured type overrides the header. Otherwise GBC support wins over SGB support, so
  // a cartridge with both runs as GBC. After this line the type is a valid index into
  // hardware_rows.
  if (type < HW_GB || type > HW_GBA) type = gbc_capable ? HW_GBC : sgb_capable ? HW_SGB : HW_GB;
  Console_Print("%s", hardware_rows[type].console);

  uint8_t* boot = nullptr;
  size_t boot_size = 0;
  // Loaded before the remaining checks, so each refusal below has to free it; a null pointer is
  // fine there.
  load_boot_rom(type, &boot, &boot_size);

  const uint8_t type_code = image[0x147];
  Console_Print("Cartridge type: %02X - %s\n", type_code, GB_CartridgeTypeName(type_code));
  const CartridgeTypeRow* row = find_type(type_code);
  if (!row || row->kind < 0) {
    Console_Print("[!]UNSUPPORTED CARTRIDGE\n");
    Console_Show();
    free(boot);
    return 0;
  }
  info.mbc = row->kind;
  info.battery = row->battery;
  info.rtc = row->rtc;
  info.mmm01_startup = row->kind == MBC_MMM01;
  info.cartridge_type = type_code;

  const uint8_t ram_code = image[0x149];
  // Also guards the five-entry table below against an index past its end.
  if (ram_code > 4) {
    Console_Print("[!]RAM SIZE UNKNOWN: %02X\n", ram_code);
    Console_Show();
    free(boot);
    return 0;
  }
  // Counts whole banks of GB_RAM_BANK_SIZE. Code 1 stands for a chip smaller than a bank but still
  // gets a full one.
  static const int ram_banks_by_code[5] = {0, 1, 1, 4, 16};
  int ram_banks = ram_banks_by_code[ram_code];
  // These controllers carry their own storage, which the header's RAM code does not describe, so
  // one bank is allocated whatever the code says.
  if (info.mbc == MBC_MBC2 || info.mbc == MBC_MBC7) ram_banks = 1;
  Console_Print("RAM size %02X -- %d banks\n", ram_code, ram_banks);

  const uint8_t rom_code = image[0x148];
  if (rom_code > 8) {
    Console_Print("[!]ROM SIZE UNKNOWN: %02X\n", rom_code);
    Console_Show();
    free(boot);
    return 0;
  }
  // Code 0 gives 2 banks, code 5 gives 64 and code 8, the largest accepted, gives 512.
  const int rom_banks = 2 << rom_code;
  Console_Print("ROM size %02X -- %d banks\n", rom_code, rom_banks);

  const size_t declared = (size_t)rom_banks * GB_ROM_BANK_SIZE;
  if (size != declared) {
    Console_Print("[!]ROM file size incorrect!\nFile size is %d B (%d KB), header says it is %d KB.\n", (int)size,
                  (int)(size / 1024), rom_banks * 16);
    if (debug) warning = true;
    // A longer file is accepted with a report. A shorter one is refused, because banks the header
    // promises would lie past the end of the buffer.
    if (size < declared) {
      Console_Print("[!]File is smaller than the size the header says.\nAborting...");
      Console_Show();
      free(boot);
      return 0;
    }
  }

  uint8_t header_sum = 0;
  // Covers the 25 bytes from the title to the version and wraps at 8 bits. If they were all zero,
  // the result would be -25, that is 0xE7.
  for (int i = 0x134; i <= 0x14C; i++) header_sum = (uint8_t)(header_sum - image[i] - 1);
  Console_Print("Header checksum: %02X - Obtained: %02X\n", image[0x14D], header_sum);
  if (header_sum != image[0x14D]) {
    Console_Print("[!]INCORRECT! - Maybe a bad dump?\n[!]Game wouldn't work in a real GB.\n");
    if (debug) warning = true;
  }

  uint16_t sum = 0;
  // Sums only the declared size, so extra bytes at the end of a longer file do not change the
  // result.
  for (size_t i = 0; i < declared; i++) sum = (uint16_t)(sum + image[i]);
  // The checksum leaves out its own two bytes, so they are taken off again after the loop.
  sum = (uint16_t)(sum - image[0x14E] - image[0x14F]);
  uint16_t header_global = (uint16_t)(image[0x14E] | image[0x14F] << 8);
  // The header stores the high byte first, but the line above reads it low byte first, so the sum
  // is swapped to match. A sum of 0x1234 is stored as 12 34, read as 0x3412, and compared with
  // 0x3412.
  uint16_t swapped = (uint16_t)(sum >> 8 | sum << 8);
  Console_Print("Global checksum: %04X - Obtained: %04X\n", header_global, swapped);
  if (header_global != swapped) {
    Console_Print("[!]INCORRECT! - Maybe a bad dump?\n");
    if (debug) warning = true;
  }

  Console_Print("Checking Nintendo logo... ");
  if (memcmp(image + 0x104, GB_NintendoLogo, sizeof GB_NintendoLogo) == 0) {
    Console_Print("Correct!\n");
  } else {
    Console_Print("\n[!]INCORRECT! - Maybe a bad dump?\n[!]Game wouldn't work in a real GB.\n");
    if (debug) warning = true;
  }

  Console_Print("Loading... ");
  // Allocated before the old cartridge is released, so running out of memory still leaves that one
  // in place.
  uint8_t* ram = nullptr;
  if (ram_banks > 0) {
    ram = (uint8_t*)malloc((size_t)ram_banks * GB_RAM_BANK_SIZE);
    if (!ram) {
      Console_Print("\n[!]Not enough memory for the cartridge RAM.\n");
      Console_Show();
      free(boot);
      return 0;
    }
    // RAM holds unpredictable values at power-on, so the buffer does not start as zeros.
    GB_RandomFill(ram, (size_t)ram_banks * GB_RAM_BANK_SIZE);
  }

  // Everything checked: the machine takes the new cartridge.
  GB_CartridgeFree();
  // Keeps the setting as configured, which may be out of range for automatic choice, beside the
  // type actually chosen.
  info.configured_hardware = Config.hardware_type;
  info.hardware = type;
  info.rom_banks = rom_banks;
  info.ram_banks = ram_banks;
  GB_CartridgeInfo = info;
  GB_HardwareType = type;
  GB_SGBMode = (type == HW_SGB || type == HW_SGB2) ? 1 : 0;
  GB_GBCMode = (type == HW_GBC || type == HW_GBA) ? 1 : 0;

  // Ownership of the image, the RAM and the boot ROM passes here. It has to follow
  // GB_CartridgeFree, which would otherwise free the new buffers.
  GB_MemHost.rom = image;
  GB_MemHost.rom_banks = rom_banks;
  GB_MemHost.ram = ram;
  GB_MemHost.ram_banks = ram_banks;
  GB_MemHost.boot_rom = boot;
  GB_MemHost.boot_rom_size = boot_size;

  GB_MemoryState& m = GB_Memory;
  memset(m.vram, 0, sizeof m.vram);
  memset(m.wram, 0, sizeof m.wram);
  // Work RAM is cleared first and then randomised only where the chosen hardware has it: all banks
  // in GBC mode, banks 0 and 1 otherwise. The remaining banks stay zero.
  GB_RandomFill(m.wram[0], GB_WRAM_BANK_SIZE);
  if (GB_GBCMode) {
    for (int b = 1; b < GB_WRAM_BANKS; b++) GB_RandomFill(m.wram[b], GB_WRAM_BANK_SIZE);
    GB_RandomFill(m.after_oam, sizeof m.after_oam);
  } else {
    GB_RandomFill(m.wram[1], GB_WRAM_BANK_SIZE);
    memset(m.after_oam, 0, sizeof m.after_oam);
  }
  GB_RandomFill(m.oam, sizeof m.oam);
  memset(m.io, 0, sizeof m.io);
  memset(m.hram, 0, sizeof m.hram);
  m.vram_bank = 0;
  // Bank 0 is always visible in its own area, so the switchable area starts with bank 1.
  m.wram_bank = 1;
  m.dmg_on_gbc = 0;
  // Without a boot image both flags are 0, including when the file was too short or loading it is
  // disabled.
  m.boot_rom_loaded = boot ? 1 : 0;
  m.boot_rom_mapped = boot ? 1 : 0;

  // Install comes before reset, and both follow the memory and mode setup so that they work with
  // the new cartridge's state.
  GB_MBCInstall(info.mbc);
  GB_MBCReset();
  GB_SelectRenderer();

  // Only these two types set shades here: GB takes the configured colour, while GBP uses a fixed
  // neutral 255, 255, 255.
  if (type == HW_GB) GB_SetDMGShades(Config.gb_palette[0], Config.gb_palette[1], Config.gb_palette[2]);
  if (type == HW_GBP) GB_SetDMGShades(255, 255, 255);

  Console_Print("Done!\n");
  // The load has succeeded either way; this only brings the collected reports into view.
  if (warning) Console_Show();
  return 1;
}
