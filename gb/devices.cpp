// The GB core's small devices: the clock advance that hands every instruction's time
// to the devices, the catch-up of DIV, the timer and the joypad interrupt at the start
// of each step, interrupt requests, the serial port and its device, and the GBC video
// RAM DMA (general and HBlank).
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

void GB_InterruptRequest(uint8_t bits) {
  GB_Memory.io[GB_IO_IF] |= bits;
  if (GB_Memory.hram[GB_HRAM_IE] & bits) GB_CPURegisters.state = CPU_RUNNING;
}

void GB_DevicesInit() {
  GB_Devices = GB_DevicesState{};
  GB_Devices.hdma_start_countdown = -1;
}

// ---------------------------------------------------------------------------
// Clock advance and catch-up

void GB_DevicesSync() {
  int32_t clocks = GB_Devices.pending_clocks;
  if (clocks == 0) return;
  GB_Devices.pending_clocks = 0;
  GB_Devices.event_clocks -= clocks;
  GB_LCD.clock_counter += clocks;
  if (GB_Devices.timer_enabled) GB_Devices.timer_clocks += clocks;

  // DIV has no interrupt: it only needs to be right when it is read, so it steps here.
  uint8_t* io = GB_Memory.io;
  GB_Devices.div_clocks += clocks;
  while (GB_Devices.div_clocks >= GB_DIV_PERIOD_CLOCKS) {
    GB_Devices.div_clocks -= GB_DIV_PERIOD_CLOCKS;
    io[GB_IO_DIV]++;
  }

  GB_SoundClocks(clocks);

  if (GB_Devices.serial_active && (io[GB_IO_SC] & GB_SC_INTERNAL)) {
    GB_Devices.serial_clocks += clocks;
    if (GB_Devices.serial_clocks > GB_Devices.serial_period) {
      GB_Devices.serial_active = 0;
      GB_InterruptRequest(GB_INT_SERIAL);
      uint8_t sent = io[GB_IO_SB];
      if (GB_SerialMonitor) GB_SerialMonitor(sent);
      GB_SerialDeviceSend(sent);
      io[GB_IO_SC] &= (uint8_t)~GB_SC_START;
      io[GB_IO_SB] = GB_SerialDeviceReceive();
    }
  }

  if (GB_LCD.vblank_delay != 0) {
    GB_LCD.vblank_delay -= clocks;
    if (GB_LCD.vblank_delay <= 0) {
      GB_LCD.vblank_delay = 0;
      GB_InterruptRequest(GB_INT_VBLANK);
    }
  }
}

void GB_DevicesScheduleEvent() {
  const GB_DevicesState& d = GB_Devices;
  int32_t next = GB_LCDModeEndClocks() - GB_LCD.clock_counter;
  int32_t until;
  if (d.timer_enabled) {
    until = d.timer_period - d.timer_clocks;
    if (until < next) next = until;
  }
  if (d.serial_active && (GB_Memory.io[GB_IO_SC] & GB_SC_INTERNAL)) {
    until = d.serial_period + 1 - d.serial_clocks;
    if (until < next) next = until;
  }
  if (GB_LCD.vblank_delay != 0 && GB_LCD.vblank_delay < next) next = GB_LCD.vblank_delay;
  GB_Devices.event_clocks = d.pending_clocks + next;
}

void GB_DevicesCatchUp() {
  GB_DevicesSync();
  if (GB_LCD.clock_counter >= GB_LCDModeEndClocks()) GB_LCDUpdate();
  uint8_t* io = GB_Memory.io;

  if (GB_Devices.timer_enabled && GB_Devices.timer_period > 0) {
    uint8_t tma = io[GB_IO_TMA];
    while (GB_Devices.timer_clocks >= GB_Devices.timer_period) {
      GB_Devices.timer_clocks -= GB_Devices.timer_period;
      if (io[GB_IO_TIMA] == 0xFF) {
        io[GB_IO_TIMA] = tma;
        GB_InterruptRequest(GB_INT_TIMER);
      } else {
        io[GB_IO_TIMA]++;
      }
    }
  }

  // The joypad interrupt is a level while a selected key is held (GBC hardware never
  // raises it).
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

void GB_DivWrite() {
  GB_SoundDivWrite();  // the sound's frame sequencer runs on a DIV bit
  // The whole divider restarts, including the count towards the next increment.
  GB_Memory.io[GB_IO_DIV] = 0;
  GB_Devices.div_clocks = 0;
}

void GB_TacWrite(uint8_t value) {
  static const int32_t periods[4] = {1024, 16, 64, 256};
  GB_Devices.timer_clocks = 0;
  if (value & GB_TAC_ENABLE) {
    GB_Devices.timer_enabled = 1;
    GB_Devices.timer_period = periods[value & 3] >> GB_CPURegisters.double_speed;
  } else {
    GB_Devices.timer_enabled = 0;
    GB_Devices.timer_period = 0;
  }
  GB_Memory.io[GB_IO_TAC] = value;
}

void GB_SerialControlWrite(uint8_t value) {
  GB_Memory.io[GB_IO_SC] = value;
  if (!(value & GB_SC_START)) return;
  GB_Devices.serial_clocks = 0;
  GB_Devices.serial_active = 1;
  int32_t period = GB_SERIAL_SLOW_CLOCKS;
  if (GB_GBCMode && (value & GB_SC_FAST)) period = GB_SERIAL_FAST_CLOCKS;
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
