// The battery RAM and clock files beside the ROM. Both are written whole or not at
// all (a temporary file renamed over the old one), so a crash while saving leaves
// the previous save intact.
#include "gb/saves.h"

#include <cstdlib>
#include <cstring>

#include "gb/gb.h"
#include "gb/mbc.h"
#include "gb/memory.h"
#include "shell/console.h"
#include "shell/files.h"

std::string GB_SaveBasePath;

enum { MBC2_RAM_BYTES = 512 };

static bool has_save_ram() { return GB_CartridgeInfo.battery && GB_MemHost.ram_banks != 0 && GB_MemHost.ram; }

static size_t save_ram_size() {
  if (GB_CartridgeInfo.mbc == MBC_MBC2) return MBC2_RAM_BYTES;
  return (size_t)GB_MemHost.ram_banks * GB_RAM_BANK_SIZE;
}

void GB_SaveRamRead() {
  if (!has_save_ram()) return;
  std::string path = GB_SaveBasePath + ".sav";
  FileData file = File_LoadQuiet(path.c_str());
  if (!file.data) return;
  Console_Print("Loading SRAM... ");
  // A short file fills what it holds; a long one's extra bytes are ignored.
  size_t n = file.size < save_ram_size() ? file.size : save_ram_size();
  memcpy(GB_MemHost.ram, file.data, n);
  free(file.data);
  Console_Print("Done!\n");
}

int GB_SaveRamWrite() {
  if (!has_save_ram()) return 1;
  std::string path = GB_SaveBasePath + ".sav";
  if (File_SaveAtomic(path.c_str(), GB_MemHost.ram, save_ram_size())) return 1;
  Debug_ErrorMsg("Couldn't save SRAM.");
  return 0;
}

static int32_t read_le32(const uint8_t* p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static void write_le32(uint8_t* p, int32_t v) {
  uint32_t u = (uint32_t)v;
  p[0] = (uint8_t)u;
  p[1] = (uint8_t)(u >> 8);
  p[2] = (uint8_t)(u >> 16);
  p[3] = (uint8_t)(u >> 24);
}

// Seconds, minutes and hours take their share of the elapsed seconds in turn; one that
// overflows its range carries a unit into the next field through the elapsed count.
void GB_RtcAddElapsed(int32_t* v, int64_t elapsed) {
  static const struct {
    int field;
    int64_t unit_seconds;
    int64_t range;
  } fields[] = {{GB_RTC_SECONDS, 1, 60}, {GB_RTC_MINUTES, 60, 60}, {GB_RTC_HOURS, 3600, 24}};
  if (elapsed < 0) elapsed = 0;  // a clock set back on the host never runs the game clock backwards
  int64_t e = elapsed;
  for (const auto& f : fields) {
    int64_t value = v[f.field] + (e / f.unit_seconds) % f.range;
    if (value >= f.range) {
      value -= f.range;
      e += f.unit_seconds * f.range;
    }
    v[f.field] = (int32_t)value;
  }
  int64_t d = v[GB_RTC_DAYS] + e / 86400;
  if (d > 511) {
    d &= 0x1FF;
    v[GB_RTC_CARRY] = 1;
  }
  v[GB_RTC_DAYS] = (int32_t)d;
}

// Set when the clock file beside the ROM is not in our layout (another program's or an
// older one): it is never written over, and the clock runs from zero this session.
static bool rtc_file_foreign;

void GB_RtcRead() {
  rtc_file_foreign = false;
  if (!GB_CartridgeInfo.rtc) return;
  // A cartridge without a clock file of ours starts its clock at zero, never at the
  // previous cartridge's time.
  memset(GB_RTC.live, 0, sizeof GB_RTC.live);
  int64_t now = (int64_t)time(nullptr);
  std::string path = GB_SaveBasePath + ".rtc";
  FileData file = File_LoadQuiet(path.c_str());
  if (!file.data) return;
  if (file.size != GB_RTC_FILE_SIZE) {
    Console_Print("Clock file %s has an unknown size (%d bytes); it is left as it is and the clock starts "
                  "from zero.\n",
                  path.c_str(), (int)file.size);
    rtc_file_foreign = true;
    free(file.data);
    return;
  }
  Console_Print("Loading rtc data... ");
  static const int32_t widths[GB_RTC_FIELDS] = {0x3F, 0x3F, 0x1F, 0x1FF, 1, 1};
  for (int i = 0; i < GB_RTC_FIELDS; i++) GB_RTC.live[i] = read_le32(file.data + 4 * i) & widths[i];
  int32_t saved = read_le32(file.data + 24);
  free(file.data);
  if (GB_RTC.live[GB_RTC_HALT]) return;
  GB_RtcAddElapsed(GB_RTC.live, now - (int64_t)saved);
  Console_Print("Done!\n");
}

int GB_RtcWrite() {
  if (!GB_CartridgeInfo.rtc) return 1;
  if (rtc_file_foreign) {
    Console_Print("Clock file %s.rtc was not saved: it is not in this program's layout.\n", GB_SaveBasePath.c_str());
    return 1;
  }
  uint8_t data[GB_RTC_FILE_SIZE];
  for (int i = 0; i < GB_RTC_FIELDS; i++) write_le32(data + 4 * i, GB_RTC.live[i]);
  write_le32(data + 24, (int32_t)time(nullptr));
  std::string path = GB_SaveBasePath + ".rtc";
  if (File_SaveAtomic(path.c_str(), data, sizeof data)) return 1;
  Debug_ErrorMsg("Couldn't save rtc data.");
  return 0;
}
