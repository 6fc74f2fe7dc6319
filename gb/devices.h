// The GB core's small devices and their clock: clock advance and catch-up, the system
// counter with DIV and the timer, OAM DMA, interrupt requests, the joypad interrupt,
// the serial port and its device, the GBC speed switch register and the GBC video RAM
// DMA.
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
  GB_TAC_ENABLE = 0x04,         // bits 0-1 choose the timer's bit of the system counter

  GB_SC_START = 0x80,
  GB_SC_FAST = 0x02,      // GBC: 128-clock bit time
  GB_SC_INTERNAL = 0x01,  // this side drives the clock
  GB_KEY1_ARMED = 0x01,
  GB_HDMA5_HBLANK = 0x80,  // written: one block per HBlank; read: no transfer running
  GB_HDMA5_BLOCKS = 0x7F,  // blocks left, minus one
  GB_SERIAL_SLOW_CLOCKS = 4096,
  GB_SERIAL_FAST_CLOCKS = 128,
  GB_SERIAL_SLOW_BIT = 8,  // of the system counter: 8192 Hz (x2 in double speed)
  GB_SERIAL_FAST_BIT = 3,  // 262144 Hz
  GB_MCYCLE_COUNTS = 4,         // system counter counts per M-cycle, at either speed
  GB_OAM_DMA_BYTES = 160,       // one per M-cycle, after one M-cycle of set-up
};

enum GB_HdmaMode { HDMA_NONE = 0, HDMA_GENERAL = 1, HDMA_HBLANK = 2 };

struct GB_DevicesState {
  uint32_t system_counter;      // 16-bit counter of CPU clocks (DIV is its upper byte); the
                                // timer and the sound's frame sequencer count its falling bits
  int32_t timer_reload_counts;  // TIMA overflowed: counts until TMA is loaded and the
                                // interrupt requested (0: no reload coming)
  int timer_reloaded;           // TMA was loaded at this very clock: a TIMA write is lost
                                // and a TMA write goes through to TIMA
  int32_t serial_clocks;        // time of the transfer in progress (for the debugger)
  int32_t serial_period;        // clocks for a whole byte
  int serial_active;            // a transfer was started and has not completed
  int serial_counter_bit;       // system counter bit whose falling edges shift the bits
  int serial_bits_left;         // bits of the transfer still to shift
  int hdma_mode;                // GB_HdmaMode
  int hdma_start_countdown;     // steps before a general DMA starts copying (-1: none starting)
  int hdma_line_done;           // an HBlank block was copied in this line's mode 0
  int32_t oam_dma_clocks;       // clocks since the DMA register was written (-1: no transfer)
  uint16_t oam_dma_source;      // first source address of the transfer
  int oam_dma_copied;           // bytes of the transfer already in OAM
  int oam_dma_restarted;        // written again while a transfer ran: OAM stays blocked
                                // through the new transfer's set-up
  int sound_clocks;             // clocks not yet handed to the sound unit
  int32_t pending_clocks;       // clocks not yet handed to any device counter
  int32_t event_clocks;         // pending clocks at which some device has something to do
};
static_assert(std::is_trivially_copyable_v<GB_DevicesState>);
extern GB_DevicesState GB_Devices;

// Time is handed to the devices lazily: every M-cycle of the CPU only adds its clocks,
// and the devices are brought up to date when one of them has something to do (an LCD
// mode ends, the timer reloads, a transfer or the VBlank delay completes) or when the
// program touches an I/O register or OAM. Each memory access is counted before it is
// made, so an access sees the devices as they are at the end of its M-cycle.

// Brings every device up to the pending clocks: DIV and the timer, the sound unit,
// serial, OAM DMA, the VBlank delay, every LCD mode transition that is due and the
// joypad interrupt, then works out the next event. Every I/O register access starts
// with it.
void GB_DevicesCatchUp();
// Works out event_clocks again after a counter or a setting changed.
void GB_DevicesScheduleEvent();

// Called at every falling edge of the system counter's bit that clocks the sound's
// frame sequencer (bit 12, bit 13 in double speed: 512 Hz either way), including the
// edge a DIV write causes; the sound unit has been run up to that clock. nullptr: none.
extern void (*GB_DivApuHook)();

// The sound unit is clocked in slices of up to one of its output blocks (it places
// every change at its own clock within them); every access to a sound register or to
// PCM12/PCM34 and every frame-sequencer edge settles the remainder first, so the unit
// sees each access at the time it happens.
enum { GB_SOUND_BATCH_CLOCKS = 8192 };
inline void GB_SoundSync() {
  if (GB_Devices.sound_clocks) {
    GB_SoundClocks(GB_Devices.sound_clocks);
    GB_Devices.sound_clocks = 0;
  }
}

// Every M-cycle's (DMA step's, halted stretch's) clocks, already halved in double speed.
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
void GB_TimaWrite(uint8_t value);
void GB_TmaWrite(uint8_t value);
// FF46: starts (or restarts) an OAM DMA from value * 0x100 (0xE000 and up read work RAM).
void GB_OAMDMAStart(uint8_t value);
// The CPU's bus conflict with a running OAM DMA: reads of OAM and of the bus the
// transfer reads from see 0xFF. Video RAM has a bus of its own; work RAM shares the
// cartridge's on monochrome hardware and has its own on colour hardware.
bool GB_OAMDMABlocks(uint16_t address);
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
