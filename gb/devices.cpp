// The GB core's small devices and their clock: the catch-up that brings every device
// up to the CPU's M-cycle, the system counter with DIV, the timer and the sound's
// frame sequencer edges, OAM DMA, interrupt requests, the joypad interrupt, the serial
// port and its device, and the GBC video RAM DMA (general and HBlank).
#include "gb/devices.h"

#include "gb/cpu.h"
#include "gb/gb.h"
#include "gb/lcd.h"
#include "gb/memory.h"
#include "gb/printer.h"
#include "gb/sound.h"
#include "shell/common.h"
#include "shell/config.h"

GB_DevicesState GB_Devices;
void (*GB_SerialMonitor)(uint8_t byte) = nullptr;

void (*GB_DivApuHook)() = nullptr;

void GB_InterruptRequest(uint8_t bits) { GB_Memory.io[GB_IO_IF] |= bits; }

void GB_DevicesInit() {
  GB_Devices = GB_DevicesState{};
  GB_Devices.hdma_start_countdown = -1;
  GB_Devices.oam_dma_clocks = -1;
  GB_MemUpdateMap();  // the map was built before: it may have been built for a transfer
}

// ---------------------------------------------------------------------------
// DIV and the timer: both are views of the system counter. TIMA counts the falling
// edges of the counter bit TAC selects (while enabled); an overflow leaves TIMA at 0
// for one M-cycle, then TMA is loaded and the interrupt requested.

static int timer_bit() {
  static const int bits[4] = {9, 3, 5, 7};
  return bits[GB_Memory.io[GB_IO_TAC] & 3];
}
static bool timer_enabled() { return GB_Memory.io[GB_IO_TAC] & GB_TAC_ENABLE; }
static int div_apu_bit() { return 12 + GB_CPURegisters.double_speed; }

// One TIMA increment at the current clock.
static void timer_increment() {
  uint8_t* io = GB_Memory.io;
  if (io[GB_IO_TIMA] == 0xFF) {
    io[GB_IO_TIMA] = 0;
    GB_Devices.timer_reload_counts = GB_MCYCLE_COUNTS;
  } else {
    io[GB_IO_TIMA]++;
  }
}

// Falling edges of `bit` while the counter goes from `from` on by `counts`.
static inline uint32_t falling_edges(uint32_t from, uint32_t counts, int bit) {
  return ((from + counts) >> (bit + 1)) - (from >> (bit + 1));
}

// Counts until the n-th (n >= 1) falling edge of `bit` after `from`.
static inline uint32_t counts_to_edge(uint32_t from, uint32_t n, int bit) {
  const uint32_t period = 1u << (bit + 1);
  return period - (from & (period - 1)) + (n - 1) * period;
}

// The sound unit runs in slices of GB_SOUND_BATCH_CLOCKS.
static void sound_advance(int32_t clocks) {
  GB_Devices.sound_clocks += clocks;
  while (GB_Devices.sound_clocks >= GB_SOUND_BATCH_CLOCKS) {
    GB_SoundClocks(GB_SOUND_BATCH_CLOCKS);
    GB_Devices.sound_clocks -= GB_SOUND_BATCH_CLOCKS;
  }
}

// The system counter and the sound unit by `clocks`; the frame sequencer's edges in
// between are handed over at their own clock.
static void counter_advance(uint32_t counts) {
  GB_DevicesState& d = GB_Devices;
  const int ds = GB_CPURegisters.double_speed;
  if (GB_DivApuHook) {
    const int bit = div_apu_bit();
    while (falling_edges(d.system_counter, counts, bit)) {
      uint32_t to_edge = counts_to_edge(d.system_counter, 1, bit);
      sound_advance((int32_t)(to_edge >> ds));
      GB_SoundSync();
      d.system_counter = (d.system_counter + to_edge) & 0xFFFF;
      counts -= to_edge;
      GB_DivApuHook();
    }
  }
  sound_advance((int32_t)(counts >> ds));
  d.system_counter = (d.system_counter + counts) & 0xFFFF;
}

static void timer_advance(uint32_t counts) {
  GB_DevicesState& d = GB_Devices;
  uint8_t* io = GB_Memory.io;
  while (counts) {
    uint32_t step = counts;
    if (d.timer_reload_counts && step > (uint32_t)d.timer_reload_counts) step = (uint32_t)d.timer_reload_counts;
    if (timer_enabled() && !d.timer_reload_counts) {
      const int bit = timer_bit();
      uint32_t edges = falling_edges(d.system_counter, step, bit);
      if (edges) {
        uint32_t to_overflow = 0x100u - io[GB_IO_TIMA];
        if (edges >= to_overflow) {
          step = counts_to_edge(d.system_counter, to_overflow, bit);
          counter_advance(step);
          counts -= step;
          io[GB_IO_TIMA] = 0;
          d.timer_reload_counts = GB_MCYCLE_COUNTS;
          continue;
        }
        io[GB_IO_TIMA] = (uint8_t)(io[GB_IO_TIMA] + edges);
      }
    }
    counter_advance(step);
    counts -= step;
    if (d.timer_reload_counts) {
      d.timer_reload_counts -= (int32_t)step;
      if (d.timer_reload_counts == 0) {
        io[GB_IO_TIMA] = io[GB_IO_TMA];
        GB_InterruptRequest(GB_INT_TIMER);
        d.timer_reloaded = counts == 0;
      }
    }
  }
  io[GB_IO_DIV] = (uint8_t)(d.system_counter >> 8);
}

// Counts until the timer next reloads (the interrupt), or -1 when it cannot.
static int64_t timer_next_event_counts() {
  const GB_DevicesState& d = GB_Devices;
  if (d.timer_reload_counts) return d.timer_reload_counts;
  if (!timer_enabled()) return -1;
  return (int64_t)counts_to_edge(d.system_counter, 0x100u - GB_Memory.io[GB_IO_TIMA], timer_bit()) +
         GB_MCYCLE_COUNTS;
}

// ---------------------------------------------------------------------------
// OAM DMA: the write's M-cycle, one M-cycle of set-up, then one byte per M-cycle.

static int32_t mcycle_clocks() { return 4 >> GB_CPURegisters.double_speed; }

static void oam_dma_advance() {
  GB_DevicesState& d = GB_Devices;
  const int32_t m = mcycle_clocks();
  int32_t due = d.oam_dma_clocks / m - 1;
  if (due > GB_OAM_DMA_BYTES) due = GB_OAM_DMA_BYTES;
  if (due > 0 && d.oam_dma_restarted) d.oam_dma_restarted = 0;
  while (d.oam_dma_copied < due) {
    GB_Memory.oam[d.oam_dma_copied] = GB_MemReadBus((uint16_t)(d.oam_dma_source + d.oam_dma_copied));
    d.oam_dma_copied++;
  }
  // The last byte's M-cycle still holds the bus; the transfer is over after it.
  if (d.oam_dma_clocks > (GB_OAM_DMA_BYTES + 1) * m) {
    d.oam_dma_clocks = -1;
    GB_MemUpdateMap();
  }
}

void GB_OAMDMAStart(uint8_t value) {
  GB_DevicesState& d = GB_Devices;
  // A transfer that is under way keeps the bus through the new one's set-up.
  d.oam_dma_restarted = d.oam_dma_clocks >= 2 * mcycle_clocks();
  uint16_t source = (uint16_t)(value << 8);
  if (source >= 0xE000) source -= 0x2000;  // the echo area and above read work RAM
  d.oam_dma_source = source;
  d.oam_dma_clocks = 0;
  d.oam_dma_copied = 0;
  GB_MemUpdateMap();  // every read takes the slow path until the transfer ends
}

// The buses below 0xFE00: the cartridge's, video RAM's, and work RAM's, which on
// monochrome hardware is the cartridge's too.
static int bus_of(uint16_t address) {
  if (address >= 0x8000 && address < 0xA000) return 1;
  const bool colour = GB_HardwareType == HW_GBC || GB_HardwareType == HW_GBA;
  if (address >= 0xC000 && colour) return 2;
  return 0;
}

bool GB_OAMDMABlocks(uint16_t address) {
  const GB_DevicesState& d = GB_Devices;
  if (d.oam_dma_clocks < 0) return false;
  if (d.oam_dma_clocks < 2 * mcycle_clocks() && !d.oam_dma_restarted) return false;
  if (address >= 0xFF00) return false;
  if (address >= 0xFE00) return address < 0xFEA0 || GB_HardwareType != HW_GBC;
  return bus_of(address) == bus_of(d.oam_dma_source);
}

// ---------------------------------------------------------------------------
// Catch-up

static void devices_sync() {
  int32_t clocks = GB_Devices.pending_clocks;
  if (clocks == 0) return;
  GB_DevicesState& d = GB_Devices;
  d.pending_clocks = 0;
  d.event_clocks -= clocks;
  d.timer_reloaded = 0;
  GB_LCD.clock_counter += clocks;
  const uint32_t counter_before = d.system_counter;
  const uint32_t counts = (uint32_t)clocks << GB_CPURegisters.double_speed;
  timer_advance(counts);

  // With the internal clock a bit is shifted at each falling edge of a system counter
  // bit, so transfers keep in step with DIV.
  uint8_t* io = GB_Memory.io;
  if (d.serial_active && (io[GB_IO_SC] & GB_SC_INTERNAL)) {
    d.serial_clocks += clocks;
    d.serial_bits_left -= (int)falling_edges(counter_before, counts, d.serial_counter_bit);
    if (d.serial_bits_left <= 0) {
      d.serial_active = 0;
      GB_InterruptRequest(GB_INT_SERIAL);
      uint8_t sent = io[GB_IO_SB];
      if (GB_SerialMonitor) GB_SerialMonitor(sent);
      GB_SerialDeviceSend(sent);
      io[GB_IO_SC] &= (uint8_t)~GB_SC_START;
      io[GB_IO_SB] = GB_SerialDeviceReceive();
    }
  }

  if (d.oam_dma_clocks >= 0) {
    d.oam_dma_clocks += clocks;
    oam_dma_advance();
  }
}

void GB_DevicesScheduleEvent() {
  const GB_DevicesState& d = GB_Devices;
  int32_t next = GB_LCDModeEndClocks() - GB_LCD.clock_counter;
  int32_t until;
  int64_t timer = timer_next_event_counts();
  if (timer >= 0) {
    const int ds = GB_CPURegisters.double_speed;
    int64_t clocks = (timer + (1 << ds) - 1) >> ds;
    if (clocks < next) next = (int32_t)clocks;
  }
  if (d.serial_active && (GB_Memory.io[GB_IO_SC] & GB_SC_INTERNAL)) {
    const int ds = GB_CPURegisters.double_speed;
    uint32_t serial = counts_to_edge(d.system_counter, (uint32_t)d.serial_bits_left, d.serial_counter_bit);
    until = (int32_t)((serial + (1u << ds) - 1) >> ds);
    if (until < next) next = until;
  }
  if (d.oam_dma_clocks >= 0) {
    until = (GB_OAM_DMA_BYTES + 1) * mcycle_clocks() + 1 - d.oam_dma_clocks;
    if (until < next) next = until;
  }
  GB_Devices.event_clocks = d.pending_clocks + next;
}

void GB_DevicesCatchUp() {
  devices_sync();
  while (GB_LCD.clock_counter >= GB_LCDModeEndClocks()) GB_LCDUpdate();
  // The joypad interrupt is a level while a selected key is held (GBC hardware never
  // raises it).
  uint8_t* io = GB_Memory.io;
  if (GB_HardwareType <= HW_SGB2 && GB_JoypadSelectedHeld(io[GB_IO_P1], Input_KeyState[0]))
    GB_InterruptRequest(GB_INT_JOYPAD);
  GB_DevicesScheduleEvent();
}

uint8_t GB_JoypadRead(uint8_t p1, uint8_t keys) {
  uint8_t nibble = 0;
  if (!(p1 & GB_P1_SELECT_BUTTONS)) nibble |= keys & 0x0F;
  if (!(p1 & GB_P1_SELECT_DPAD)) {
    if (keys & GB_KEY_RIGHT) nibble |= 0x01;
    if (keys & GB_KEY_LEFT) nibble |= 0x02;
    if (keys & GB_KEY_UP) nibble |= 0x04;
    if (keys & GB_KEY_DOWN) nibble |= 0x08;
  }
  return (uint8_t)((~nibble & 0x0F) | (p1 & 0xF0) | 0xC0);
}

// ---------------------------------------------------------------------------
// Register hooks

// Writing DIV clears the whole system counter: a selected bit that was 1 falls, which
// steps TIMA (and the frame sequencer) early.
void GB_DivWrite() {
  GB_DevicesState& d = GB_Devices;
  if (timer_enabled() && !d.timer_reload_counts && ((d.system_counter >> timer_bit()) & 1)) timer_increment();
  if (GB_DivApuHook && ((d.system_counter >> div_apu_bit()) & 1)) {
    GB_SoundSync();
    GB_DivApuHook();
  }
  // The serial clock may fall with it too: a bit is shifted early (the last one still
  // waits for an edge of its own).
  if (d.serial_active && (GB_Memory.io[GB_IO_SC] & GB_SC_INTERNAL) &&
      ((d.system_counter >> d.serial_counter_bit) & 1) && d.serial_bits_left > 1)
    d.serial_bits_left--;
  d.system_counter = 0;
  GB_Memory.io[GB_IO_DIV] = 0;
}

// The timer's input is (selected bit AND enable); a TAC write that takes it from 1 to 0
// steps TIMA. Colour hardware has no step when the write turns the timer off.
void GB_TacWrite(uint8_t value) {
  GB_DevicesState& d = GB_Devices;
  const bool was_high = timer_enabled() && ((d.system_counter >> timer_bit()) & 1);
  const bool was_enabled = timer_enabled();
  GB_Memory.io[GB_IO_TAC] = value | 0xF8;
  const bool now_high = timer_enabled() && ((d.system_counter >> timer_bit()) & 1);
  const bool colour = GB_HardwareType == HW_GBC || GB_HardwareType == HW_GBA;
  if (was_high && !now_high && !d.timer_reload_counts && !(colour && was_enabled && !timer_enabled()))
    timer_increment();
}

// In the M-cycle after an overflow a TIMA write cancels the reload and its interrupt;
// in the M-cycle of the reload it is lost.
void GB_TimaWrite(uint8_t value) {
  GB_DevicesState& d = GB_Devices;
  if (d.timer_reloaded) return;
  d.timer_reload_counts = 0;
  GB_Memory.io[GB_IO_TIMA] = value;
}

// In the M-cycle of the reload the new TMA is what TIMA receives.
void GB_TmaWrite(uint8_t value) {
  GB_Memory.io[GB_IO_TMA] = value;
  if (GB_Devices.timer_reloaded) GB_Memory.io[GB_IO_TIMA] = value;
}

void GB_SerialControlWrite(uint8_t value) {
  GB_Memory.io[GB_IO_SC] = value;
  if (!(value & GB_SC_START)) return;
  GB_Devices.serial_clocks = 0;
  GB_Devices.serial_active = 1;
  GB_Devices.serial_bits_left = 8;
  const bool fast = GB_GBCMode && (value & GB_SC_FAST);
  GB_Devices.serial_counter_bit = fast ? GB_SERIAL_FAST_BIT : GB_SERIAL_SLOW_BIT;
  int32_t period = fast ? GB_SERIAL_FAST_CLOCKS : GB_SERIAL_SLOW_CLOCKS;
  GB_Devices.serial_period = period >> GB_CPURegisters.double_speed;
}

// ---------------------------------------------------------------------------
// Serial devices

static void none_send(uint8_t) {}
static uint8_t none_receive() { return 0xFF; }

void (*GB_SerialDeviceSend)(uint8_t byte) = none_send;
uint8_t (*GB_SerialDeviceReceive)() = none_receive;

// The selection point for the link-port device. The printer is emptied whether it is
// being plugged in or pulled out, so its packets never outlive a device change.
void GB_SerialSetDevice(int device) {
  GB_PrinterReset();
  switch (device) {
    case SERIAL_DEVICE_GBPRINTER:
      GB_SerialDeviceSend = GB_PrinterSend;
      GB_SerialDeviceReceive = GB_PrinterReceive;
      break;
    case SERIAL_DEVICE_NONE:
    default:
      GB_SerialDeviceSend = none_send;
      GB_SerialDeviceReceive = none_receive;
      break;
  }
}

// ---------------------------------------------------------------------------
// GBC video RAM DMA

void GB_HdmaRegisterWrite(uint16_t address, uint8_t value) {
  uint8_t* io = GB_Memory.io;
  int reg = address & 0x7F;
  if (reg == GB_IO_HDMA5) {
    if (GB_Devices.hdma_mode == HDMA_NONE) {
      io[reg] = value;
      if (value & GB_HDMA5_HBLANK) {
        GB_Devices.hdma_mode = HDMA_HBLANK;
        io[reg] = value & GB_HDMA5_BLOCKS;
        GB_Devices.hdma_line_done = 0;
      } else {
        GB_Devices.hdma_mode = HDMA_GENERAL;
        GB_Devices.hdma_start_countdown = 28;
      }
    } else if (value & GB_HDMA5_HBLANK) {
      io[reg] = value;  // the transfer goes on with the new length
    } else {
      GB_Devices.hdma_mode = HDMA_NONE;
      io[reg] = value | GB_HDMA5_HBLANK;
    }
    return;
  }
  if (GB_Devices.hdma_mode != HDMA_NONE) return;
  switch (reg) {
    case GB_IO_HDMA1: io[reg] = value; break;
    case GB_IO_HDMA2: io[reg] = value & 0xF0; break;
    case GB_IO_HDMA3: io[reg] = value & 0x1F; break;
    case GB_IO_HDMA4: io[reg] = value & 0xF0; break;
  }
}

// Copies one 16-byte block and advances the addresses; returns 1 when it was the last.
static int hdma_copy_block() {
  uint8_t* io = GB_Memory.io;
  uint16_t source = (uint16_t)(io[GB_IO_HDMA1] << 8 | io[GB_IO_HDMA2]);
  uint16_t dest = (uint16_t)((io[GB_IO_HDMA3] << 8 | io[GB_IO_HDMA4]) & 0x1FF0);
  for (int i = 0; i < 16; i++) {
    GB_MemWrite8((uint16_t)(0x8000 + ((dest + i) & 0x1FFF)), GB_MemRead8((uint16_t)(source + i)));
  }
  source = (uint16_t)(source + 16);
  dest = (uint16_t)(dest + 16);
  io[GB_IO_HDMA1] = (uint8_t)(source >> 8);
  io[GB_IO_HDMA2] = (uint8_t)source;
  io[GB_IO_HDMA3] = (uint8_t)((dest >> 8) & 0x1F);
  io[GB_IO_HDMA4] = (uint8_t)dest;
  if (io[GB_IO_HDMA5] != 0) {
    io[GB_IO_HDMA5] = (uint8_t)((io[GB_IO_HDMA5] - 1) & GB_HDMA5_BLOCKS);
    return 0;
  }
  io[GB_IO_HDMA5] = 0xFF;
  GB_Devices.hdma_mode = HDMA_NONE;
  return 1;
}

int GB_HdmaStep(int* clocks) {
  const int ds = GB_CPURegisters.double_speed;
  switch (GB_Devices.hdma_mode) {
    case HDMA_GENERAL:
      if (GB_Devices.hdma_start_countdown > 0) {
        GB_Devices.hdma_start_countdown--;
        *clocks = 8 >> ds;
        return 2;
      }
      if (GB_Devices.hdma_start_countdown == 0) {
        GB_Devices.hdma_start_countdown = -1;
        hdma_copy_block();
        *clocks = 8 >> ds;
        return 3;
      }
      hdma_copy_block();
      *clocks = 8;
      return 1;
    case HDMA_HBLANK:
      if (!GB_LCD.enabled || GB_CPURegisters.state != CPU_RUNNING) return 0;
      if (GB_LCD.mode != LCD_MODE_HBLANK) {
        GB_Devices.hdma_line_done = 0;
        return 0;
      }
      if (GB_Devices.hdma_line_done) return 0;
      GB_Devices.hdma_line_done = 1;
      if (hdma_copy_block()) GB_Devices.hdma_line_done = 0;
      *clocks = 8;
      return 1;
    default:
      return 0;
  }
}
