// Backup memory (device logic being filled in).
#include "gba/backup.h"

int GBA_SaveType = SAVE_NONE;
std::string GBA_SaveFilePath;
const char* const GBA_SaveTypeNames[8] = {
    "EEPROM", "SRAM (32KB)", "FLASH 64KB", "FLASH 64KB", "FLASH 128KB", "-", "None",
    "Unknown/None. Autodetecting...\n"};

void GBA_DetectSaveType(const uint8_t*, size_t) { GBA_SaveType = SAVE_UNKNOWN; }
void GBA_BackupInit() {}
int GBA_BackupLoad() { return 1; }
int GBA_BackupSave() { return 1; }
uint16_t GBA_EEPROMRead16(uint32_t) { return 0; }
void GBA_EEPROMWrite16(uint32_t, uint16_t) {}
uint8_t GBA_BackupRead8(uint32_t) { return 0; }
void GBA_BackupWrite8(uint32_t, uint8_t) {}
uint16_t GBA_BackupRead16(uint32_t a) { return GBA_BackupRead8(a) * 0x0101u; }
uint32_t GBA_BackupRead32(uint32_t a) { return GBA_BackupRead8(a) * 0x01010101u; }
void GBA_BackupWrite16(uint32_t a, uint16_t v) { GBA_BackupWrite8(a, (uint8_t)(v >> (8 * (a & 1)))); }
void GBA_BackupWrite32(uint32_t a, uint32_t v) { GBA_BackupWrite8(a, (uint8_t)(v >> (8 * (a & 3)))); }
