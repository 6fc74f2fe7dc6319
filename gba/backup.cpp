// Cartridge backup memory. The type comes from the library ID string in the ROM or,
// without one, from the game's first access. All three kinds sit on an 8-bit bus at
// 0x0E000000 (EEPROM: a bit-serial device at the top of the ROM space, fed by DMA 3).
#include "gba/backup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "gba/dma.h"
#include "shell/console.h"
#include "shell/files.h"
#include "shell/statesections.h"

enum {
  EEPROM_MAX_BYTES = 8192,
  SRAM_BYTES = 0x8000,
  FLASH_BANK_BYTES = 0x10000,
  FLASH_MAX_BYTES = 0x20000,
};

// Flash chip commands (the byte written after the AA/55 unlock), kept in flash_command.
enum {
  FLASH_NONE = 0x00,
  FLASH_ERASE_CHIP = 0x10,    // after FLASH_ERASE
  FLASH_ERASE_SECTOR = 0x30,  // after FLASH_ERASE, at the sector's address
  FLASH_ERASE = 0x80,
  FLASH_ID = 0x90,       // reads return the maker and device codes
  FLASH_PROGRAM = 0xA0,  // the next byte is written
  FLASH_BANK = 0xB0,     // 128 KB chip: the next byte at 0 picks the bank
};

// Where the EEPROM size came from: a save of unknown size never replaces a file.
enum { EEPROM_SIZE_DEFAULT = 0, EEPROM_SIZE_FROM_FILE = 1, EEPROM_SIZE_FROM_REQUEST = 2 };

struct BackupState {
  uint8_t eeprom[EEPROM_MAX_BYTES];  // blocks of 64 bits, stored as little-endian words
  int eeprom_size;                   // 512 or 8192 bytes; never 0
  int eeprom_size_source;            // EEPROM_SIZE_*
  int eeprom_addr_bits;              // 6 (512 B) or 14 (8 KB)
  bool eeprom_detect_pending;        // the first request's length is still to be seen
  int eeprom_bit;                    // position in the current request
  int eeprom_command;                // 2 write, 3 read
  uint32_t eeprom_address;           // block number being shifted in
  int eeprom_data_bits;              // data bits moved (write) or still to read (read)
  uint64_t eeprom_shift;             // data shift register
  uint8_t sram[SRAM_BYTES];
  uint8_t flash[FLASH_MAX_BYTES];  // bank 0, then bank 1 for the 128 KB chip
  int flash_bank;                  // 0 or 1
  int flash_step;                  // 0 idle, 1 after AA, 2 after 55, 3 data or bank byte
  int flash_command;               // last command: FLASH_*
  bool flash_status;               // reads return the status byte (erase in progress)
};
static BackupState backup;
// The save file as it was read when it is larger than the chip (a file from another
// program or an older dump): its bytes beyond the chip's are written back after the
// chip's contents, so nothing in the file is lost.
static std::vector<uint8_t> file_read;

int GBA_SaveType = SAVE_NONE;
std::string GBA_SaveFilePath;
const char* const GBA_SaveTypeNames[8] = {
    "EEPROM",      "SRAM (32KB)", "FLASH 64KB", "FLASH 64KB",
    "FLASH 128KB", "-",           "None",       "Unknown/None. Autodetecting...\n"};

static bool is_flash(int type) { return type == SAVE_FLASH || type == SAVE_FLASH512 || type == SAVE_FLASH1M; }
static int flash_bytes() { return GBA_SaveType == SAVE_FLASH1M ? FLASH_MAX_BYTES : FLASH_BANK_BYTES; }

void GBA_DetectSaveType(const uint8_t* rom, size_t size) {
  static const char* const ids[5] = {"EEPROM_V", "SRAM_V", "FLASH_V", "FLASH512_V", "FLASH1M_V"};
  GBA_SaveType = SAVE_UNKNOWN;
  if (!rom) return;
  for (int type = 0; type < 5; type++) {
    const char* id = ids[type];
    size_t n = strlen(id);
    const uint8_t* end = rom + size;
    if (std::search(rom, end, std::boyer_moore_horspool_searcher(id, id + n)) != end) {
      GBA_SaveType = type;
      return;
    }
  }
}

void GBA_BackupInit() {
  // The chips come erased: every byte reads 0xFF until written (the save test ROMs
  // check this on a fresh cartridge).
  memset(backup.eeprom, 0xFF, sizeof backup.eeprom);
  backup.eeprom_size = EEPROM_MAX_BYTES;
  backup.eeprom_size_source = EEPROM_SIZE_DEFAULT;
  backup.eeprom_addr_bits = 14;
  backup.eeprom_detect_pending = true;
  backup.eeprom_bit = backup.eeprom_command = backup.eeprom_data_bits = 0;
  backup.eeprom_address = 0;
  backup.eeprom_shift = 0;
  memset(backup.sram, 0xFF, sizeof backup.sram);
  memset(backup.flash, 0xFF, sizeof backup.flash);
  file_read.clear();
  backup.flash_bank = backup.flash_step = 0;
  backup.flash_command = FLASH_NONE;
  backup.flash_status = false;
}

static void set_eeprom_size(int bytes, int source) {
  backup.eeprom_size = bytes;
  backup.eeprom_addr_bits = bytes == 512 ? 6 : 14;
  backup.eeprom_size_source = source;
}

// ---- Save file ----

int GBA_BackupLoad() {
  file_read.clear();
  if (GBA_SaveType == SAVE_UNKNOWN || GBA_SaveType == SAVE_NONE) return 1;
  FileData file = File_LoadQuiet(GBA_SaveFilePath.c_str());
  if (!file.data) return 1;  // no save yet
  size_t size = file.size;
  // A file of exactly the 128 KB chip's size on a 64 KB flash game is a save of the
  // larger chip: cutting it to 64 KB would lose its second bank.
  if ((GBA_SaveType == SAVE_FLASH || GBA_SaveType == SAVE_FLASH512) && size == FLASH_MAX_BYTES) {
    GBA_SaveType = SAVE_FLASH1M;
    Console_Print("Save file is 128KB: using FLASH 128KB.\n");
  }
  size_t chip = EEPROM_MAX_BYTES;
  if (GBA_SaveType == SAVE_EEPROM) {
    if (size != 512 && size != EEPROM_MAX_BYTES)
      Debug_ErrorMsg("Corrupted saved data (wrong size).");
    else
      set_eeprom_size((int)size, EEPROM_SIZE_FROM_FILE);
    memcpy(backup.eeprom, file.data, std::min<size_t>(size, EEPROM_MAX_BYTES));
  } else if (GBA_SaveType == SAVE_SRAM) {
    if (size < SRAM_BYTES) Debug_ErrorMsg("Couldn't read data from file.");
    memcpy(backup.sram, file.data, std::min<size_t>(size, SRAM_BYTES));
    chip = SRAM_BYTES;
  } else {
    size_t want = (size_t)flash_bytes();
    if (size < want && GBA_SaveType != SAVE_FLASH1M) Debug_ErrorMsg("Couldn't read data from file.");
    memcpy(backup.flash, file.data, std::min(size, want));
    chip = want;
  }
  // The EEPROM's size may still change at the game's first request: keep its file too.
  if (size > chip || (GBA_SaveType == SAVE_EEPROM && size > 512)) file_read.assign(file.data, file.data + size);
  if (size > chip) {
    Console_Print("Save file is %d bytes, larger than the %d byte chip: the extra bytes are kept.\n", (int)size,
                  (int)chip);
  }
  free(file.data);
  return 1;
}

static bool file_exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

int GBA_BackupSave() {
  const void* data = nullptr;
  size_t size = 0;
  switch (GBA_SaveType) {
    case SAVE_EEPROM:
      // Without a known size the contents could be cut to the wrong length: write
      // nothing over an existing save, and nothing at all if the game never used it.
      if (backup.eeprom_size_source == EEPROM_SIZE_DEFAULT &&
          (backup.eeprom_detect_pending || file_exists(GBA_SaveFilePath.c_str())))
        return 1;
      data = backup.eeprom;
      size = (size_t)backup.eeprom_size;
      break;
    case SAVE_SRAM:
      data = backup.sram;
      size = SRAM_BYTES;
      break;
    case SAVE_FLASH:
    case SAVE_FLASH512:
    case SAVE_FLASH1M:
      data = backup.flash;
      size = (size_t)flash_bytes();
      break;
    default:
      return 1;
  }
  std::vector<uint8_t> whole;
  if (file_read.size() > size) {
    whole = file_read;
    memcpy(whole.data(), data, size);
    data = whole.data();
    size = whole.size();
  }
  if (!File_SaveAtomic(GBA_SaveFilePath.c_str(), data, size)) {
    Debug_ErrorMsg("Couldn't open file for saving.");
    return 0;
  }
  return 1;
}

// ---- Deciding an unknown type at the first access ----

static void switch_type(int type, const char* console_text) {
  GBA_SaveType = type;
  GBA_BackupInit();
  GBA_BackupLoad();
  Console_Print("%s", console_text);
}

// ---- EEPROM ----

static int eeprom_blocks() { return backup.eeprom_size / 8; }

static uint64_t eeprom_block(uint32_t n) {
  uint64_t v;
  memcpy(&v, backup.eeprom + 8 * (n % eeprom_blocks()), 8);
  return v;
}

void GBA_EEPROMWrite16(uint32_t address, uint16_t value) {
  if (GBA_SaveType == SAVE_UNKNOWN) switch_type(SAVE_EEPROM, "EEPROM");
  if (GBA_SaveType != SAVE_EEPROM) return;
  const GBA_DMAChannel& dma3 = GBA_DMAChannels[3];
  if (!dma3.on) return;  // the serial protocol is driven by DMA 3 alone
  if (backup.eeprom_detect_pending) {
    backup.eeprom_detect_pending = false;
    // A read request is 2 + address + 1 bits, a write request 2 + address + 64 + 1.
    switch (dma3.count) {
      case 9:
      case 73:
        set_eeprom_size(512, EEPROM_SIZE_FROM_REQUEST);
        Console_Print(" 512B");
        break;
      case 17:
      case 81:
        set_eeprom_size(EEPROM_MAX_BYTES, EEPROM_SIZE_FROM_REQUEST);
        Console_Print(" 8KB");
        break;
      default:
        // Keep the size from the save file, or 8 KB.
        Debug_ErrorMsg("EEPROM: Failed size autodetection. %d", (int)dma3.count);
        Console_Print("\nFailed size autodetection.");
        break;
    }
  }
  int b = value & 1;
  if ((address & 0xFF) == 0) {  // first halfword of a transfer
    backup.eeprom_bit = 0;
    backup.eeprom_command = 0;
    backup.eeprom_data_bits = 0;
  }
  int width = backup.eeprom_addr_bits;
  if (backup.eeprom_bit < 2) {
    // Two bits: a request that does not start the transfer still decodes on its own.
    backup.eeprom_command = (backup.eeprom_command * 2 + b) & 3;
    if (backup.eeprom_bit == 0) backup.eeprom_address = 0;
    backup.eeprom_bit++;
  } else if (backup.eeprom_bit < width + 2) {
    backup.eeprom_address = (backup.eeprom_address * 2 + b) & 0x3FFF;
    backup.eeprom_bit++;
  } else if (backup.eeprom_bit == width + 2) {
    if (backup.eeprom_command == 3) {
      backup.eeprom_shift = eeprom_block(backup.eeprom_address);
      backup.eeprom_data_bits = 68;
      backup.eeprom_bit = 0;
    } else if (backup.eeprom_command == 2) {
      backup.eeprom_shift = (uint64_t)b;
      backup.eeprom_data_bits = 1;
      backup.eeprom_bit = width + 3;
    } else {
      backup.eeprom_bit = 0;
    }
  } else {
    if (backup.eeprom_data_bits < 64) {
      backup.eeprom_shift = (backup.eeprom_shift << 1) | (uint64_t)b;
      backup.eeprom_data_bits++;
    }
    if (backup.eeprom_data_bits >= 64) {
      uint64_t v = backup.eeprom_shift;
      memcpy(backup.eeprom + 8 * (backup.eeprom_address % eeprom_blocks()), &v, 8);
      backup.eeprom_bit = 0;
      backup.eeprom_command = 0;
      backup.eeprom_data_bits = 0;
    }
  }
}

uint16_t GBA_EEPROMRead16(uint32_t) {
  if (GBA_SaveType == SAVE_UNKNOWN) switch_type(SAVE_EEPROM, "EEPROM");
  if (GBA_SaveType != SAVE_EEPROM) return 0;
  if (!GBA_DMAChannels[3].on) return 1;  // ready
  if (backup.eeprom_command != 3) return 0;
  if (backup.eeprom_data_bits > 68) return 0;
  if (backup.eeprom_data_bits > 64) {  // four dummy bits
    backup.eeprom_data_bits--;
    return 0;
  }
  if (backup.eeprom_data_bits <= 0) return 0;
  backup.eeprom_data_bits--;
  uint16_t bit = (uint16_t)(backup.eeprom_shift >> 63);
  backup.eeprom_shift <<= 1;
  return bit;
}

// ---- SRAM and flash ----

static void flash_fill(uint32_t offset, uint32_t bytes) { memset(backup.flash + offset, 0xFF, bytes); }

static void flash_write(uint32_t address, uint8_t value) {
  uint32_t offset = address & 0xFFFF;  // the chip mirrors every 64 KB
  if (backup.flash_step < 2) {
    if (offset == 0x5555)
      backup.flash_step = (value == 0xAA && backup.flash_step == 0) ? 1 : 0;
    else if (offset == 0x2AAA)
      backup.flash_step = (value == 0x55 && backup.flash_step == 1) ? 2 : 0;
    return;
  }
  if (backup.flash_step == 2) {
    backup.flash_step = 0;
    if (offset != 0x5555) {
      if (value == FLASH_ERASE_SECTOR && (offset & 0x0FFF) == 0) {
        if (backup.flash_command == FLASH_ERASE) {
          flash_fill(backup.flash_bank * FLASH_BANK_BYTES + (offset & 0xF000), 0x1000);
          backup.flash_command = FLASH_ERASE_SECTOR;
          backup.flash_status = true;
        } else {
          backup.flash_command = FLASH_NONE;
          backup.flash_status = false;
        }
      }
      return;
    }
    switch (value) {
      case FLASH_ERASE:
        backup.flash_command = FLASH_ERASE;
        backup.flash_status = true;
        break;
      case FLASH_ERASE_CHIP:
        if (backup.flash_command == FLASH_ERASE) {
          flash_fill(0, (uint32_t)flash_bytes());
          backup.flash_command = FLASH_ERASE_CHIP;
          backup.flash_status = true;
        } else {
          backup.flash_command = FLASH_NONE;
          backup.flash_status = false;
        }
        break;
      case FLASH_ID:
        backup.flash_command = FLASH_ID;
        backup.flash_status = true;
        break;
      case FLASH_PROGRAM:
        backup.flash_command = FLASH_PROGRAM;
        backup.flash_step = 3;
        backup.flash_status = false;
        break;
      case FLASH_BANK:
        if (GBA_SaveType == SAVE_FLASH1M) {
          backup.flash_command = FLASH_BANK;
          backup.flash_step = 3;
          backup.flash_status = false;
        } else {
          backup.flash_command = FLASH_NONE;
          backup.flash_status = false;
        }
        break;
      default:
        backup.flash_command = FLASH_NONE;
        backup.flash_status = false;
        break;
    }
    return;
  }
  // Step 3: the data byte of a program command, or the bank number.
  if (backup.flash_command == FLASH_PROGRAM)
    backup.flash[backup.flash_bank * FLASH_BANK_BYTES + offset] = value;
  else if (backup.flash_command == FLASH_BANK && offset == 0)
    backup.flash_bank = value & 1;
  backup.flash_step = 0;
  backup.flash_command = FLASH_NONE;
  backup.flash_status = false;
}

static uint8_t flash_read(uint32_t address) {
  uint32_t offset = address & 0xFFFF;
  int c = backup.flash_command;
  if (backup.flash_status && (c == FLASH_ERASE_CHIP || c == FLASH_ERASE_SECTOR || c == FLASH_ERASE))
    return 0xFF;
  if (c == FLASH_ID) {
    bool big = GBA_SaveType == SAVE_FLASH1M;
    if (offset == 0) return big ? 0x62 : 0x32;  // manufacturer
    if (offset == 1) return big ? 0x13 : 0x1B;  // device
  }
  return backup.flash[backup.flash_bank * FLASH_BANK_BYTES + offset];
}

uint8_t GBA_BackupRead8(uint32_t address) {
  if (GBA_SaveType == SAVE_UNKNOWN) {
    if (address < 0x0E000000) return 0;
    switch_type(SAVE_SRAM, "SRAM (32KB)");
  }
  if (address < 0x0E000000) return GBA_SaveType == SAVE_EEPROM ? 1 : 0;
  if (GBA_SaveType == SAVE_SRAM) return backup.sram[address & (SRAM_BYTES - 1)];  // mirrored every 32 KB
  if (is_flash(GBA_SaveType)) return flash_read(address);
  if (GBA_SaveType == SAVE_EEPROM) return 1;
  return 0;
}

void GBA_BackupWrite8(uint32_t address, uint8_t value) {
  if (address < 0x0E000000) return;
  if (GBA_SaveType == SAVE_UNKNOWN) {
    if ((address & 0xFFFF) == 0x5555 && value == 0xAA)
      switch_type(SAVE_FLASH1M, "FLASH (Default to 128KB)");
    else
      switch_type(SAVE_SRAM, "SRAM (32KB)");
  }
  if (GBA_SaveType == SAVE_SRAM)
    backup.sram[address & (SRAM_BYTES - 1)] = value;
  else if (is_flash(GBA_SaveType))
    flash_write(address, value);
}

// The wider accesses of an 8-bit bus: a read sees the one byte on every lane, a write
// stores the lane the address selects.
uint16_t GBA_BackupRead16(uint32_t address) {
  if (GBA_SaveType == SAVE_EEPROM || GBA_SaveType == SAVE_UNKNOWN) return GBA_EEPROMRead16(address);
  return (uint16_t)(GBA_BackupRead8(address) * 0x0101u);
}

uint32_t GBA_BackupRead32(uint32_t address) {
  if (GBA_SaveType == SAVE_EEPROM) return 0;
  return GBA_BackupRead8(address) * 0x01010101u;
}

void GBA_BackupWrite16(uint32_t address, uint16_t value) {
  if (GBA_SaveType == SAVE_EEPROM || GBA_SaveType == SAVE_UNKNOWN) {
    GBA_EEPROMWrite16(address, value);
    return;
  }
  GBA_BackupWrite8(address, (uint8_t)(value >> (8 * (address & 1))));
}

void GBA_BackupWrite32(uint32_t address, uint32_t value) {
  if (GBA_SaveType == SAVE_EEPROM) return;
  GBA_BackupWrite8(address, (uint8_t)(value >> (8 * (address & 3))));
}

const uint8_t* GBA_BackupData(int* size) {
  switch (GBA_SaveType) {
    case SAVE_EEPROM:
      *size = backup.eeprom_size;
      return backup.eeprom;
    case SAVE_SRAM:
      *size = SRAM_BYTES;
      return backup.sram;
    case SAVE_FLASH:
    case SAVE_FLASH512:
    case SAVE_FLASH1M:
      *size = flash_bytes();
      return backup.flash;
    default:
      *size = 0;
      return nullptr;
  }
}

// Save states: the chip whole (its contents and the command in progress) and the
// detected type; refused when a size or a bank can't occur.
void GBA_BackupStateSave(std::vector<uint8_t>& out) {
  State_Put32(out, (uint32_t)GBA_SaveType);
  State_PutBytes(out, &backup, sizeof backup);
}
int GBA_BackupStateLoad(const uint8_t* data, size_t size, int apply) {
  if (size != 4 + sizeof(BackupState)) return 0;
  const uint32_t type = State_Get32(data);
  static BackupState incoming;  // too large for the stack
  memcpy(&incoming, data + 4, sizeof incoming);
  if (type >= 8 || (incoming.eeprom_size != 512 && incoming.eeprom_size != EEPROM_MAX_BYTES)) return 0;
  if (incoming.eeprom_addr_bits != 6 && incoming.eeprom_addr_bits != 14) return 0;
  if (incoming.flash_bank < 0 || incoming.flash_bank > 1) return 0;
  if (apply) {
    GBA_SaveType = (int)type;
    backup = incoming;
  }
  return 1;
}
