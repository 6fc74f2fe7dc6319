// Faults the fuzz targets found in the backup chips, each replayed as a plain test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gba/backup.h"
#include "gba/dma.h"
#include "shell/console.h"

namespace {

// Bits of an EEPROM request, one per halfword, as DMA 3 sends them from `address` on.
void SendAt(uint32_t address, const std::vector<int>& bits) {
  GBA_DMAChannel& dma3 = GBA_DMAChannels[3];
  dma3.on = true;
  dma3.count = (uint32_t)bits.size();
  for (size_t i = 0; i < bits.size(); i++) GBA_EEPROMWrite16(address + 2 * (uint32_t)i, (uint16_t)bits[i]);
  dma3.on = false;
}

std::vector<int> Request14(int command, uint32_t block, const uint64_t* data) {
  std::vector<int> bits = {command >> 1, command & 1};
  for (int i = 13; i >= 0; i--) bits.push_back((block >> i) & 1);
  if (data)
    for (int i = 63; i >= 0; i--) bits.push_back((int)((*data >> i) & 1));
  bits.push_back(0);
  return bits;
}

// A request whose first halfword is not at the start of the window used to add its
// command bits to the previous request's command: after a few such requests the
// command grew without bound (a signed overflow) and no request was understood.
TEST(GBABackupFuzzRegressions, EepromRequestsAwayFromTheWindowStartStillDecode) {
  GBA_SaveFilePath = "/nonexistent/brindlecast/eeprom.sav";
  GBA_SaveType = SAVE_EEPROM;
  GBA_DMAInit();
  GBA_BackupInit();
  Console_Clear();
  // Read requests end cleanly (their stop bit starts the answer), so any number of them
  // may follow each other from the second halfword of the window.
  for (int n = 0; n < 40; n++) SendAt(0x0D000002, Request14(3, 5, nullptr));
  EXPECT_STREQ(Console_Text(), " 8KB");
  const uint64_t value = 0xFEDCBA9876543210ull;
  SendAt(0x0D000002, Request14(2, 7, &value));
  int size = 0;
  const uint8_t* data = GBA_BackupData(&size);
  ASSERT_EQ(size, 8192);
  uint64_t stored;
  memcpy(&stored, data + 8 * 7, 8);
  EXPECT_EQ(stored, value);
}

}  // namespace
