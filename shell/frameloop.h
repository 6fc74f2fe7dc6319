// The frame loop: window events, the keyboard turned into the emulated buttons, one
// frame of the running machine, the picture presented, the wait for the next 1/60 s,
// and the one-second tick (title, automatic frame skip, cartridge clock).
// Everything here runs on the program thread; the host is reached through platform.h.
#pragma once
#include <cstddef>
#include <cstdint>

// Virtual-key codes the key tables are indexed by. The front end translates the host's
// key events into these; letters and digits are their upper-case ASCII codes.
enum {
  VKEY_BACK = 0x08,
  VKEY_TAB = 0x09,
  VKEY_RETURN = 0x0D,
  VKEY_SHIFT = 0x10,
  VKEY_CONTROL = 0x11,
  VKEY_ALT = 0x12,
  VKEY_PAUSE = 0x13,
  VKEY_CAPSLOCK = 0x14,
  VKEY_ESCAPE = 0x1B,
  VKEY_SPACE = 0x20,
  VKEY_PAGEUP = 0x21,
  VKEY_PAGEDOWN = 0x22,
  VKEY_END = 0x23,
  VKEY_HOME = 0x24,
  VKEY_LEFT = 0x25,
  VKEY_UP = 0x26,
  VKEY_RIGHT = 0x27,
  VKEY_DOWN = 0x28,
  VKEY_INSERT = 0x2D,
  VKEY_DELETE = 0x2E,
  VKEY_0 = 0x30,  // '0'..'9'
  VKEY_A = 0x41,  // 'A'..'Z'
  VKEY_NUMPAD0 = 0x60,  // keypad 0..9
  VKEY_MULTIPLY = 0x6A,
  VKEY_ADD = 0x6B,
  VKEY_SUBTRACT = 0x6D,
  VKEY_DECIMAL = 0x6E,
  VKEY_DIVIDE = 0x6F,
  VKEY_F1 = 0x70,  // F1..F12
  VKEY_COUNT = 256,
};
inline constexpr int VKey_Letter(char c) { return VKEY_A + (c - 'A'); }

// Held keys (set by key-down, cleared by key-up; all cleared when the window is
// deactivated or a menu opens) and the key-downs of the current frame (auto-repeat
// included; cleared at the start of every event pump).
extern int Input_KeysHeld[VKEY_COUNT];
extern int Input_KeysPressed[VKEY_COUNT];
void Input_KeyDown(int vkey);
void Input_KeyUp(int vkey);
void Input_ReleaseAll();

// The emulated buttons come from the bindings of shell/bindings.h (keys and pads).
uint8_t Input_GBButtons();     // player 1's joypad byte from the held keys (1 = pressed)
uint16_t Input_GBAKeyInput();  // KEYINPUT from the held keys (10 bits, 0 = pressed)

// 1 while the main window has the focus and no menu is open. While it is 0 (or the
// emulation is paused) nothing is emulated or drawn and the audio plays silence.
extern int WindowActive;
// Focus gained or a menu closed: active again, sound on, the running machine's sample
// ring emptied so no stale sound plays.
void MainLoop_Activate();
// Focus lost or a menu opened: inactive, every held key released, sound off.
void MainLoop_Deactivate();

// The picture of the running machine as packed RGBA rows of its own width (240 x 160,
// 160 x 144, or 256 x 224 in SGB mode); allocated when the loop starts.
extern uint32_t* PresentBuffer;

// Called once per GBA frame before it runs (the debugger's disassembly refresh).
extern void (*MainLoop_GBAFrameHook)();

// The host time the loop paces itself with: the platform's unless a test swaps it.
struct MainLoopClock {
  uint32_t (*time_ms)();
  void (*sleep_ms)(uint32_t ms);
  uint64_t (*counter_now)();
  uint64_t (*counter_frequency)();
};
extern MainLoopClock MainLoop_Clock;

struct FramePacing {
  int high_res;               // pacing with the high-resolution counter
  uint64_t counts_per_frame;  // counter frequency / 60
  uint64_t counts_per_ms;     // counter frequency / 1000
  uint64_t deadline;          // counter value the current frame waits for
  uint32_t last_frame_ms;     // millisecond pacing: time the last frame ended
};
extern FramePacing MainLoop_Pacing;

extern int MainLoop_FrameCount;       // frames completed since the last tick
extern int MainLoop_FramesPerSecond;  // frames of the last whole second

// Chooses the pacing: the high-resolution counter when asked and the host has one
// (else an error box and millisecond pacing).
void MainLoop_PacingSetup(int high_performance_timer);
// pace = 0 (fast forward): the frame is only counted. pace = 1: waits for the next
// 1/60 s first.
void MainLoop_WaitFrame(int pace);
// A fraction of a frame's wait (fast forward at `divisor` times the speed).
void MainLoop_WaitFrameFraction(int divisor);
// The fast-forward speed setting as a factor (2, 3, 4, 8), or 0 for as fast as it goes.
int MainLoop_FastForwardSpeed();
// Frame advance: pauses a running game; while paused, the loop runs exactly one frame.
void MainLoop_FrameAdvance();
extern int MainLoop_FrameAdvancePending;
// The running machine's last finished picture presented again (after a rewind step or
// a state load put another in place).
void MainLoop_PresentFinishedPicture();
// Once a second: cartridge clock, frames per second, title, automatic frame skip.
void MainLoop_SecondTick();
// Runs the tick when its second is up: the loop calls it every pass, and so does the
// event loop of a modal box (the title keeps counting while one is open).
void MainLoop_TickIfDue();
// A message box's own event loop blocks the frame loop. While one is open the tick
// counts the seconds as inactive ones, and once the last closes the skip is where it
// was before: the frames before it start no slow second.
extern int MainLoop_BoxesOpen;
void MainLoop_BoxOpened();
void MainLoop_BoxClosed();
// The title the tick sets: "Brindlecast" without a ROM, else the frame rate text.
void MainLoop_FormatTitle(char* out, size_t size, int rom_running, int fps, int frameskip);

// Runs until the user quits, then closes the ROM with saving.
void MainLoop_Run();
