// The GB core's small devices and their clock: clock advance and catch-up, DIV and
// the timer, interrupt requests, the joypad interrupt, the serial port and its
// device, the GBC speed switch register and the GBC video RAM DMA.
#pragma once
#include <cstdint>
#include <type_traits>

#include "gb/lcd.h"
#include "gb/sound.h"
#include "shell/common.h"

// Register bits, and the device periods in single-speed clocks.
enum {
  GB_P1_SELECT_DPAD = 0x10,     // 0 selects the direction keys
  GB_P1_SELECT_BUTTONS = 0x20,  // 0 selects A, B, Select, Start
  GB_TAC_ENABLE = 0x04,         // bits 0-1 choose the timer period

  GB_SC_START = 0x80,
  GB_SC_FAST = 0x02,      // GBC: 128-clock bit time
  GB_SC_INTERNAL = 0x01,  // this side drives the clock
  GB_KEY1_ARMED = 0x01,
  GB_HDMA5_HBLANK = 0x80,  // written: one block per HBlank; read: no transfer running
  GB_HDMA5_BLOCKS = 0x7F,  // blocks left, minus one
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
  int32_t pending_clocks;   // clocks not yet handed to any device counter
  int32_t event_clocks;     // pending clocks at which some device has something to do
};
static_assert(std::is_trivially_copyable_v<GB_DevicesState>);
extern GB_DevicesState GB_Devices;

// Time is handed to the devices lazily: the clock advance only adds up the clocks,
// and the counters are brought up to date when a device has something to do (an LCD
// mode ends, TIMA steps, a transfer or the VBlank delay completes) or when the
// program touches an I/O register. Nothing a game can see happens in between, so the
// result is the same as catching up after every instruction.

// Hands the pending clocks to the device counters: DIV steps, the sound unit runs,
// a serial transfer or the VBlank delay may complete; no LCD or timer step. Every
// I/O register access starts with it.
void GB_DevicesSync();
// The catch-up at the start of a step: GB_DevicesSync, then at most one LCD mode
// transition, DIV, the timer and the joypad interrupt.
void GB_DevicesCatchUp();
// Works out event_clocks again after a counter or a setting changed.
void GB_DevicesScheduleEvent();

// Every instruction's (dispatch's, halted step's, DMA step's) clocks, already
// halved in double speed.
inline void GB_ClocksAdvance(int clocks) { GB_Devices.pending_clocks += clocks; }

// At the start of every step: the catch-up when something is due. While a key is
// held the joypad interrupt is looked at every step (it is a level).
inline void GB_DevicesUpdate() {
  if (GB_Devices.pending_clocks >= GB_Devices.event_clocks || Input_KeyState[0]) GB_DevicesCatchUp();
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
// A key of a group that P1 selects is held (the joypad interrupt; the end of STOP).
inline bool GB_JoypadSelectedHeld(uint8_t p1, uint8_t keys) {
  return (!(p1 & GB_P1_SELECT_BUTTONS) && (keys & 0x0F)) || (!(p1 & GB_P1_SELECT_DPAD) && (keys & 0xF0));
}

// The device on the link port. None answers 0xFF and ignores what it is sent.
extern void (*GB_SerialDeviceSend)(uint8_t byte);
extern uint8_t (*GB_SerialDeviceReceive)();
// Installs the device for a serial_device setting value and resets it.
void GB_SerialSetDevice(int device);
