// The GB core's small devices and their clock: clock advance and catch-up, DIV and
// the timer, interrupt requests, the joypad interrupt, the serial port and its
// device, the GBC speed switch register and the GBC video RAM DMA.
#pragma once
#include <cstdint>

#include "gb/lcd.h"
#include "gb/sound.h"
#include "shell/common.h"

// Timer periods by TAC bits 0-1, in single-speed clocks.
enum {
  GB_TAC_ENABLE = 0x04,
  GB_SC_START = 0x80,
  GB_SC_FAST = 0x02,      // GBC: 128-clock bit time
  GB_SC_INTERNAL = 0x01,  // this side drives the clock
  GB_KEY1_ARMED = 0x01,
  GB_DIV_PERIOD_CLOCKS = 256,
  GB_SERIAL_SLOW_CLOCKS = 4096,
  GB_SERIAL_FAST_CLOCKS = 128,
};

enum GB_HdmaMode { HDMA_NONE = 0, HDMA_GENERAL = 1, HDMA_HBLANK = 2 };

struct GB_DevicesState {
  int32_t div_clocks;       // towards the next DIV increment
  int32_t timer_clocks;     // towards the next TIMA increment
  int32_t timer_period;     // clocks per TIMA step (0 when the timer is off)
  int timer_enabled;        // TAC bit 2
  int32_t serial_clocks;    // time of the transfer in progress
  int32_t serial_period;    // clocks for a whole byte
  int serial_active;        // a transfer was started and has not completed
  int hdma_mode;            // GB_HdmaMode
  int hdma_start_countdown; // steps before a general DMA starts copying (-1: none starting)
  int hdma_line_done;       // an HBlank block was copied in this line's mode 0
  int sound_clocks;         // clocks not yet handed to the sound unit
};
extern GB_DevicesState GB_Devices;

// The parts of the clock advance and the catch-up that are rarely due: a serial
// transfer or the VBlank delay running; DIV, TIMA or the joypad to update.
void GB_ClocksAdvanceEvents(int clocks);
void GB_DevicesCatchUp();

// The sound unit is clocked in batches shorter than its output sample period (about
// 190 clocks), so it still makes every sample; every access to a sound register
// settles the batch first, so the unit sees each write at the time it happens.
enum { GB_SOUND_BATCH_CLOCKS = 64 };
inline void GB_SoundSync() {
  if (GB_Devices.sound_clocks) {
    GB_SoundClocks(GB_Devices.sound_clocks);
    GB_Devices.sound_clocks = 0;
  }
}

// Every instruction's (dispatch's, halted step's, DMA step's) clocks, already
// halved in double speed. Inline: it runs after every instruction.
inline void GB_ClocksAdvance(int clocks) {
  GB_LCD.clock_counter += clocks;
  if (GB_Devices.timer_enabled) GB_Devices.timer_clocks += clocks;
  GB_Devices.div_clocks += clocks;
  GB_Devices.sound_clocks += clocks;
  if (GB_Devices.sound_clocks >= GB_SOUND_BATCH_CLOCKS) GB_SoundSync();
  if (GB_Devices.serial_active | GB_LCD.vblank_delay) GB_ClocksAdvanceEvents(clocks);
}

// LCD (one mode transition at most), DIV, timer and the joypad interrupt, at the
// start of every step.
inline void GB_DevicesUpdate() {
  if (GB_LCD.clock_counter >= GB_LCD.mode_end_clocks) GB_LCDUpdate();
  if (GB_Devices.div_clocks >= GB_DIV_PERIOD_CLOCKS ||
      (GB_Devices.timer_enabled && GB_Devices.timer_clocks >= GB_Devices.timer_period) || Input_KeyState[0])
    GB_DevicesCatchUp();
}
void GB_InterruptRequest(uint8_t bits);
void GB_DevicesInit();

// Register hooks from the I/O write path.
void GB_DivWrite();
void GB_TacWrite(uint8_t value);
void GB_SerialControlWrite(uint8_t value);
void GB_HdmaRegisterWrite(uint16_t address, uint8_t value);

// Runs one step of a GBC video RAM DMA: 0 when the CPU may execute; otherwise a DMA
// step took the CPU's turn and `clocks` holds its time.
int GB_HdmaStep(int* clocks);

// The P1 value a read gives for the stored select bits and a joypad byte of
// Input_KeyState (pressed keys read as 0 in the selected nibble).
uint8_t GB_JoypadRead(uint8_t p1, uint8_t keys);

// The device on the link port. None answers 0xFF and ignores what it is sent.
extern void (*GB_SerialDeviceSend)(uint8_t byte);
extern uint8_t (*GB_SerialDeviceReceive)();
// Installs the device for a serial_device setting value and resets it.
void GB_SerialSetDevice(int device);
