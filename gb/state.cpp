// GB save states: the machine as a table of sections. Device records go whole, by
// address and size, so a field added to a record comes along by itself (and a state of
// another layout is refused by its length). State with pointers or host data has a
// save/load pair. Nothing of the running machine changes before every section of the
// incoming state has been checked.
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "gb/cpu.h"
#include "gb/devices.h"
#include "gb/gb.h"
#include "gb/lcd.h"
#include "gb/mbc.h"
#include "gb/memory.h"
#include "gb/printer.h"
#include "gb/render.h"
#include "gb/sgb.h"
#include "gb/sound.h"
#include "shell/config.h"
#include "shell/statesections.h"

// ---- Function pairs ------------------------------------------------------------

// External RAM (and the MBC7 EEPROM in it): exactly the cartridge's size.
static void save_cart_ram(std::vector<uint8_t>& out) {
  if (GB_MemHost.ram) State_PutBytes(out, GB_MemHost.ram, (size_t)GB_MemHost.ram_banks * GB_RAM_BANK_SIZE);
}
static int load_cart_ram(const uint8_t* data, size_t size, int apply) {
  const size_t expected = GB_MemHost.ram ? (size_t)GB_MemHost.ram_banks * GB_RAM_BANK_SIZE : 0;
  if (size != expected) return 0;
  if (apply && size) memcpy(GB_MemHost.ram, data, size);
  return 1;
}

// The SGB's DATA_SND image: a flag byte, then the 8 KB when it exists.
static void save_sgb_data_snd(std::vector<uint8_t>& out) {
  out.push_back(SGB_DataSndImage ? 1 : 0);
  if (SGB_DataSndImage) State_PutBytes(out, SGB_DataSndImage, SGB_DATA_SND_BYTES);
}
static int load_sgb_data_snd(const uint8_t* data, size_t size, int apply) {
  if (size == 1 && data[0] == 0) {
    if (apply) {
      free(SGB_DataSndImage);
      SGB_DataSndImage = nullptr;
    }
    return 1;
  }
  if (size != 1 + SGB_DATA_SND_BYTES || data[0] != 1) return 0;
  if (!apply) return 1;
  if (!SGB_DataSndImage) SGB_DataSndImage = (uint8_t*)malloc(SGB_DATA_SND_BYTES);
  if (SGB_DataSndImage) memcpy(SGB_DataSndImage, data + 1, SGB_DATA_SND_BYTES);
  return 1;
}

// The printer's stored data packets (compressed flag, length, bytes each) and the
// packet being received.
static void save_printer_packets(std::vector<uint8_t>& out) {
  for (const GB_PrinterPacket& p : GB_PrinterPackets) {
    State_Put32(out, (uint32_t)p.compressed);
    State_Put32(out, p.data ? (uint32_t)p.length : 0);
    if (p.data) State_PutBytes(out, p.data, (size_t)p.length);
  }
  const int receiving = GB_Printer.data_length < 0 ? 0 : GB_Printer.data_length;
  State_Put32(out, (uint32_t)receiving);
  State_PutBytes(out, GB_PrinterPacketBuffer(), (size_t)receiving);
}
static int load_printer_packets(const uint8_t* data, size_t size, int apply) {
  size_t at = 0;
  for (int pass = 0; pass < 2; pass++) {  // check everything, then apply
    if (pass == 1 && !apply) return 1;
    at = 0;
    for (GB_PrinterPacket& p : GB_PrinterPackets) {
      if (size - at < 8) return 0;
      uint32_t compressed = State_Get32(data + at), length = State_Get32(data + at + 4);
      at += 8;
      if (length > 0xFFFF || length > size - at) return 0;
      if (pass == 1) {
        free(p.data);
        p.data = length ? (uint8_t*)malloc(length) : nullptr;
        p.length = p.data ? (int)length : 0;
        p.compressed = compressed ? 1 : 0;
        if (p.data) memcpy(p.data, data + at, length);
      }
      at += length;
    }
    if (size - at < 4) return 0;
    uint32_t receiving = State_Get32(data + at);
    at += 4;
    if (receiving > 0x10000 || receiving != size - at) return 0;
    if (pass == 1) memcpy(GB_PrinterPacketBuffer(), data + at, receiving);
  }
  return 1;
}

// The sound not yet played, so a loaded state goes on sounding exactly as it would have:
// the count, then the pairs, in a section of one size whatever the count (rewind
// compares snapshots byte by byte).
static void save_sample_ring(std::vector<uint8_t>& out) {
  static uint8_t pairs[SAMPLE_RING_PAIRS * 4];
  int n = 0;
  SampleRing_SaveBuffered(GB_SampleRing, pairs, &n);
  memset(pairs + (size_t)n * 4, 0, sizeof pairs - (size_t)n * 4);
  State_Put32(out, (uint32_t)n);
  State_PutBytes(out, pairs, sizeof pairs);
}
static int load_sample_ring(const uint8_t* data, size_t size, int apply) {
  if (size != 4 + SAMPLE_RING_PAIRS * 4) return 0;
  const uint32_t n = State_Get32(data);
  if (n > SAMPLE_RING_PAIRS) return 0;
  return apply ? SampleRing_LoadBuffered(GB_SampleRing, data + 4, (size_t)n * 4) : 1;
}

// ---- The table ------------------------------------------------------------------

#define GB_RECORD(tag, version, object) \
  { StateId(tag), version, (void*)&(object), sizeof(object), nullptr, nullptr }
#define GB_FUNCTIONS(tag, version, save, load) \
  { StateId(tag), version, nullptr, 0, save, load }

enum {
  ROW_MODE,
  ROW_CPU,
  ROW_MEMORY,
  ROW_DEVICES,
  ROW_LCD,
  ROW_RENDER,
  ROW_SOUND,
  ROW_MBC,
  ROW_RTC,
  ROW_EEPROM,
  ROW_SGB_VIDEO,
  ROW_SGB_RECEIVER,
  ROW_PRINTER,
  ROW_BG_PALETTE,
  ROW_OBJ_PALETTE,
  ROW_ACCEL,
  ROW_RUMBLE,
  ROW_FRAMES,
  ROW_FRAME_INDEX,
};

static const StateSection gb_sections[] = {
    GB_RECORD("MODE", 1, GB_GBCMode),  // the colour boot ROM may have chosen monochrome
    GB_RECORD("CPU ", 1, GB_CPURegisters),
    GB_RECORD("MEM ", 1, GB_Memory),
    GB_RECORD("DEV ", 1, GB_Devices),
    GB_RECORD("LCD ", 1, GB_LCD),
    GB_RECORD("REND", 1, GB_Render),
    GB_RECORD("SND ", 4, GB_Sound),  // 3: outputs unrounded; 4: the filter as one leaky sum
    GB_RECORD("MBC ", 1, GB_MBC),
    GB_RECORD("RTC ", 1, GB_RTC),
    GB_RECORD("EEPR", 1, GB_MBC7Eeprom),
    GB_RECORD("SGBV", 1, SGB_VideoState),
    GB_RECORD("SGBR", 1, SGB_Receiver),
    GB_RECORD("PRNT", 1, GB_Printer),
    GB_RECORD("BGPL", 1, GB_BGPaletteRAM),
    GB_RECORD("OBPL", 1, GB_OBJPaletteRAM),
    GB_RECORD("ACCL", 1, GB_MBC7Accel),
    GB_RECORD("RUMB", 1, GB_Rumble),
    GB_RECORD("FBUF", 1, GB_FrameBuffers),  // the border of an SGB game is drawn only when it changes
    GB_RECORD("FBIX", 1, GB_DrawBufferIndex),
    GB_FUNCTIONS("CRAM", 1, save_cart_ram, load_cart_ram),
    GB_FUNCTIONS("SGBD", 1, save_sgb_data_snd, load_sgb_data_snd),
    GB_FUNCTIONS("PRPK", 1, save_printer_packets, load_printer_packets),
    GB_FUNCTIONS("RING", 1, save_sample_ring, load_sample_ring),
};
static constexpr size_t GB_SECTION_COUNT = sizeof gb_sections / sizeof gb_sections[0];

// ---- Checks of the incoming records ----------------------------------------------

// The fields that index memory or tables; anything else a game could have set itself.
static bool records_fit(const StateIncoming& in) {
  const GB_MemoryState m = in.record(ROW_MEMORY, GB_Memory);
  if (!State_InRange(m.vram_bank, 0, 1) || !State_InRange(m.wram_bank, 1, GB_WRAM_BANKS - 1)) return false;
  const int rom_banks = GB_MemHost.rom_banks, ram_banks = GB_MemHost.ram_banks ? GB_MemHost.ram_banks : 1;
  if (!State_InRange(m.rom_bank, 0, rom_banks - 1) || !State_InRange(m.rom_bank0, 0, rom_banks - 1))
    return false;
  if (!State_InRange(m.ram_bank, 0, ram_banks - 1)) return false;
  // The boot ROM overlay needs the image this session loaded.
  if (m.boot_rom_loaded != GB_Memory.boot_rom_loaded || (m.boot_rom_mapped && !GB_MemHost.boot_rom))
    return false;

  const int mode = in.record(ROW_MODE, GB_GBCMode);
  if (!State_InRange(mode, 0, 1) || (mode && GB_HardwareType != HW_GBC && GB_HardwareType != HW_GBA))
    return false;

  const GB_CPURegistersState cpu = in.record(ROW_CPU, GB_CPURegisters);
  if (!State_InRange(cpu.state, CPU_RUNNING, CPU_STOPPED) || !State_InRange(cpu.double_speed, 0, 1))
    return false;

  const GB_LCDState lcd = in.record(ROW_LCD, GB_LCD);
  if (!State_InRange(lcd.mode, 0, 3) || !State_InRange(lcd.line, 0, GB_LCD_LINES - 1)) return false;

  const GB_DevicesState d = in.record(ROW_DEVICES, GB_Devices);
  if (!State_InRange(d.hdma_mode, HDMA_NONE, HDMA_HBLANK) || d.serial_period < 0) return false;
  if (!State_InRange(d.oam_dma_copied, 0, GB_OAM_SIZE)) return false;

  const GB_SoundState s = in.record(ROW_SOUND, GB_Sound);
  if (!GB_PsgValid(s.psg) || s.psg.time_shift != 0 || !SoundSynth_Valid(s.synth, GB_SOUND_CLOCK_HZ))
    return false;

  const GB_RTCState rtc = in.record(ROW_RTC, GB_RTC);
  if (!State_InRange(rtc.selected, 0, 12)) return false;

  const GB_MBC7EepromState e = in.record(ROW_EEPROM, GB_MBC7Eeprom);
  if (!State_InRange(e.address, 0, 0xFF) || !State_InRange(e.state, EEPROM_IDLE, EEPROM_WRITE_PENDING))
    return false;

  SGB_ReceiverState r = in.record(ROW_SGB_RECEIVER, SGB_Receiver);
  if (!State_InRange(r.bit_position, 0, 7) || !State_InRange(r.byte_position, 0, SGB_PACKET_BYTES))
    return false;
  if (!State_InRange(r.packets_expected, 0, SGB_MAX_PACKETS) ||
      !State_InRange(r.packets_received, 0, SGB_MAX_PACKETS))
    return false;
  if (r.receiving && r.packets_received >= SGB_MAX_PACKETS) return false;
  if (!State_InRange(r.current_player, 0, 3)) return false;

  if (!State_InRange(in.record(ROW_FRAME_INDEX, GB_DrawBufferIndex), 0, 1)) return false;

  const GB_PrinterStateRecord p = in.record(ROW_PRINTER, GB_Printer);
  if (!State_InRange(p.receive_state, PRINTER_WAIT_MAGIC1, PRINTER_TRAILER) ||
      !State_InRange(p.data_length, 0, 0xFFFF))
    return false;
  if (!State_InRange(p.position, 0, 0xFFFF) || !State_InRange(p.packet_count, 0, GB_PRINTER_MAX_PACKETS))
    return false;
  return true;
}

// ---- Saving and loading ------------------------------------------------------------

void GB_StateSave(std::vector<uint8_t>& out) { StateSections_Write(gb_sections, GB_SECTION_COUNT, out); }

int GB_StateUpdate(std::vector<uint8_t>& state, std::vector<uint8_t>& runs) {
  return StateSections_Update(gb_sections, GB_SECTION_COUNT, state, runs);
}

int GB_StateLoad(const uint8_t* data, size_t size, std::string& error) {
  const int print_counter = GB_Printer.print_counter;  // file numbers belong to this run
  if (!StateSections_Load(gb_sections, GB_SECTION_COUNT, data, size, records_fit, GB_Reset, error)) return 0;
  GB_Printer.print_counter = print_counter;
  // What is derived from the records: the bus map and the line renderer.
  GB_MemUpdateMap();
  GB_SelectRenderer();
  GB_FrameDone = 0;
  return 1;
}

void GB_StateIdentity(uint32_t* rom_checksum, std::string* title) {
  const size_t size = GB_MemHost.rom ? (size_t)GB_MemHost.rom_banks * GB_ROM_BANK_SIZE : 0;
  *rom_checksum = (uint32_t)crc32(0L, GB_MemHost.rom, (uInt)size);
  *title = GB_CartridgeInfo.title;
}
