// The frame loop (see frameloop.h).
#include "shell/frameloop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gb/gb.h"
#include "gba/gba.h"
#include "shell/audio.h"
#include "shell/bindings.h"
#include "shell/common.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/platform.h"
#include "shell/rewind.h"
#include "shell/rom.h"
#include "shell/settings.h"
#include "shell/soundsynth.h"

int Input_KeysHeld[VKEY_COUNT];
int Input_KeysPressed[VKEY_COUNT];
int WindowActive = 1;
uint32_t* PresentBuffer;
void (*MainLoop_GBAFrameHook)();
MainLoopClock MainLoop_Clock = {Platform_TimeMs, Platform_SleepMs, Platform_CounterNow,
                                Platform_CounterFrequency};
FramePacing MainLoop_Pacing;
int MainLoop_FrameCount;
int MainLoop_FramesPerSecond;
int MainLoop_BoxesOpen;
static uint32_t next_tick_ms;  // host time of the next one-second tick

enum {
  GB_FAST_FORWARD_SKIP = 100,   // GB fast forward draws one frame in 100
  GBA_FAST_FORWARD_SKIP = 10,   // GBA fast forward draws one frame in 10
  AUTO_SKIP_SLOW_FPS = 57,      // at or below this the automatic skip rises
  AUTO_SKIP_COUNTDOWN = 2,      // seconds of grace after a reset or an inactive second
  NO_ROM_WAIT_MS = 100,
};

// The emulated buttons' bits, by action (INPUT_A .. INPUT_L): GB joypad bit
// (Input_KeyState), GBA KEYINPUT bit; -1 = none.
struct ButtonBits {
  int gb_bit;
  int gba_bit;
};
static const ButtonBits button_bits[INPUT_L + 1] = {
    {0, 0},   // A
    {1, 1},   // B
    {2, 2},   // Select
    {3, 3},   // Start
    {5, 4},   // Right
    {7, 5},   // Left
    {4, 6},   // Up
    {6, 7},   // Down
    {-1, 8},  // R (GBA only)
    {-1, 9},  // L (GBA only)
};

static bool valid_vkey(int vkey) { return vkey > 0 && vkey < VKEY_COUNT; }

void Input_KeyDown(int vkey) {
  if (!valid_vkey(vkey)) return;
  Input_KeysHeld[vkey] = 1;
  Input_KeysPressed[vkey] = 1;
}

void Input_KeyUp(int vkey) {
  if (!valid_vkey(vkey)) return;
  Input_KeysHeld[vkey] = 0;
}

void Input_ReleaseAll() { memset(Input_KeysHeld, 0, sizeof(Input_KeysHeld)); }

uint8_t Input_GBButtons() {
  uint8_t buttons = 0;
  for (int a = INPUT_A; a <= INPUT_L; a++)
    if (button_bits[a].gb_bit >= 0 && Input_ActionHeld(a)) buttons |= (uint8_t)(1u << button_bits[a].gb_bit);
  return buttons;
}

uint16_t Input_GBAKeyInput() {
  uint16_t pressed = 0;
  for (int a = INPUT_A; a <= INPUT_L; a++)
    if (button_bits[a].gba_bit >= 0 && Input_ActionHeld(a)) pressed |= (uint16_t)(1u << button_bits[a].gba_bit);
  return (uint16_t)(0x3FF & ~pressed);
}

static void reset_running_sample_ring() {
  if (SystemMode == SYSTEM_GB)
    GB_SoundResetBuffer();
  else if (SystemMode == SYSTEM_GBA)
    GBA_SoundResetBuffer();
}

void MainLoop_Activate() {
  WindowActive = 1;
  Sound_EnableFlag = 1;
  reset_running_sample_ring();
}

void MainLoop_Deactivate() {
  WindowActive = 0;
  Input_ReleaseAll();
  Sound_EnableFlag = 0;
}

void MainLoop_PacingSetup(int high_performance_timer) {
  memset(&MainLoop_Pacing, 0, sizeof(MainLoop_Pacing));
  if (high_performance_timer) {
    uint64_t frequency = MainLoop_Clock.counter_frequency();
    if (frequency >= 1000) {
      MainLoop_Pacing.high_res = 1;
      MainLoop_Pacing.counts_per_frame = frequency / 60;
      MainLoop_Pacing.counts_per_ms = frequency / 1000;
      MainLoop_Pacing.deadline = MainLoop_Clock.counter_now();
      return;
    }
    Debug_ErrorMsg("Couldn't use a high performance timer:\nQueryPerformanceFrequency() error");
  }
  MainLoop_Pacing.last_frame_ms = MainLoop_Clock.time_ms();
}

static void wait_high_res(int divisor) {
  FramePacing& p = MainLoop_Pacing;
  p.deadline += p.counts_per_frame / (uint64_t)divisor;
  int64_t remaining_counts = (int64_t)(p.deadline - MainLoop_Clock.counter_now());
  int64_t remaining_ms = remaining_counts / (int64_t)p.counts_per_ms;
  if (remaining_ms > 2) MainLoop_Clock.sleep_ms((uint32_t)(remaining_ms - 1));
  uint64_t now = MainLoop_Clock.counter_now();
  while ((int64_t)(now - p.deadline) < 0) now = MainLoop_Clock.counter_now();
  // A late frame moves the schedule instead of being made up by rushing the next ones.
  p.deadline = now;
}

static void wait_ms(int divisor) {
  FramePacing& p = MainLoop_Pacing;
  if (divisor > 1) {
    // A fraction of a frame: whole milliseconds, so 2x and more are about right.
    uint32_t wait = 1000 / (60 * (uint32_t)divisor);
    while ((uint32_t)(MainLoop_Clock.time_ms() - p.last_frame_ms) < wait) MainLoop_Clock.sleep_ms(1);
    p.last_frame_ms = MainLoop_Clock.time_ms();
    return;
  }
  while ((uint32_t)(MainLoop_Clock.time_ms() - p.last_frame_ms) < 16) MainLoop_Clock.sleep_ms(1);
  // Alternating 16 and 17 ms frames average out near 60 per second.
  uint32_t threshold = MainLoop_FramesPerSecond > 60 ? 16 : 15;
  uint32_t now = MainLoop_Clock.time_ms();
  while ((uint32_t)(now - p.last_frame_ms) <= threshold) now = MainLoop_Clock.time_ms();
  p.last_frame_ms = now;
}

void MainLoop_WaitFrame(int pace) {
  if (pace) MainLoop_WaitFrameFraction(1);
  else {
    Sound_RateControl = 0;
    MainLoop_FrameCount++;
  }
}

void MainLoop_WaitFrameFraction(int divisor) {
  if (divisor < 1) divisor = 1;
  // Paced at the real rate, the sound's rate follows the audio device's clock.
  Sound_RateControl = divisor == 1;
  if (MainLoop_Pacing.high_res)
    wait_high_res(divisor);
  else
    wait_ms(divisor);
  MainLoop_FrameCount++;
}

int MainLoop_FastForwardSpeed() {
  const int s = Settings.fast_forward_speed;
  return s == 2 || s == 3 || s == 4 || s == 8 ? s : 0;
}

// Fast forward held: at a chosen speed the frame waits that fraction of 1/60 s and one
// frame in `speed` is drawn (still 60 pictures a second); unlimited waits for nothing
// and draws one frame in `unlimited_skip`.
static void fast_forward_wait(int fast_forward) {
  const int speed = MainLoop_FastForwardSpeed();
  if (!fast_forward)
    MainLoop_WaitFrame(1);
  else if (speed)
    MainLoop_WaitFrameFraction(speed);
  else
    MainLoop_WaitFrame(0);
}
static int fast_forward_skip(int unlimited_skip) {
  const int speed = MainLoop_FastForwardSpeed();
  return speed ? speed : unlimited_skip;
}

void MainLoop_FormatTitle(char* out, size_t size, int rom_running, int fps, int frameskip) {
  if (!rom_running)
    snprintf(out, size, "Brindlecast");
  else if (frameskip != 0)
    snprintf(out, size, "Brindlecast: %d fps (%d) - %.2f%%", fps, frameskip, fps * 10.0 / 6.0);
  else
    snprintf(out, size, "Brindlecast: %d fps - %.2f%%", fps, fps * 10.0 / 6.0);
}

void MainLoop_SecondTick() {
  if (SystemMode == SYSTEM_GB) GB_RTCTick();
  MainLoop_FramesPerSecond = MainLoop_FrameCount;
  MainLoop_FrameCount = 0;

  char title[128];
  MainLoop_FormatTitle(title, sizeof(title), SystemMode != SYSTEM_NONE, MainLoop_FramesPerSecond,
                       AutoFrameskip.current);
  Platform_SetTitle(title);

  if (Emulation_Paused) return;
  if (Config.frameskip != FRAMESKIP_AUTO) {
    AutoFrameskip.current = Config.frameskip;
  } else if (!WindowActive || MainLoop_BoxesOpen > 0) {
    AutoFrameskip.countdown = AUTO_SKIP_COUNTDOWN;
  } else if (AutoFrameskip.countdown > 0) {
    AutoFrameskip.countdown--;
  } else if (MainLoop_FramesPerSecond <= AUTO_SKIP_SLOW_FPS) {
    AutoFrameskip.current++;
  }
}

void MainLoop_TickIfDue() {
  uint32_t now = MainLoop_Clock.time_ms();
  if ((int32_t)(now - next_tick_ms) < 0) return;
  MainLoop_SecondTick();
  next_tick_ms += 1000;
  // After a long block the tick resumes from now, not in a burst.
  if ((int32_t)(now - next_tick_ms) >= 0) next_tick_ms = now + 1000;
}

void MainLoop_BoxOpened() { MainLoop_BoxesOpen++; }

void MainLoop_BoxClosed() {
  if (MainLoop_BoxesOpen > 0) MainLoop_BoxesOpen--;
  if (MainLoop_BoxesOpen > 0) return;
  // The frames before the box and the time it was open make no slow second: the
  // emulation stood still, as it does while the window is inactive.
  MainLoop_FrameCount = 0;
  AutoFrameskip.countdown = AUTO_SKIP_COUNTDOWN;
  next_tick_ms = MainLoop_Clock.time_ms() + 1000;
}

static void run_gba_frame() {
  if (MainLoop_GBAFrameHook) MainLoop_GBAFrameHook();
  GBA_SetKeyInput(Input_GBAKeyInput());
  GBA_KeypadCheck();
  GBA_RunFrame();
  int fast_forward = Input_ActionHeld(INPUT_FAST_FORWARD);
  if (fast_forward) {
    FrameSkip_Set(&FrameSkip_CounterGBA, fast_forward_skip(GBA_FAST_FORWARD_SKIP));
    GBA_SoundResetBuffer();
  } else {
    FrameSkip_Set(&FrameSkip_CounterGBA, AutoFrameskip.current);
  }
  if (!FrameSkip_IsSkipped(&FrameSkip_CounterGBA)) {
    GBA_ConvertScreen(PresentBuffer);
    Platform_Present(PresentBuffer, GBA_SCREEN_WIDTH, GBA_SCREEN_HEIGHT, 0, 0,
                     Config.opengl_filter == OPENGL_FILTER_LINEAR);
  }
  FrameSkip_Advance(&FrameSkip_CounterGBA);
  fast_forward_wait(fast_forward);
}

static void run_gb_frame() {
  Input_KeyState[0] = Input_GBButtons();
  Input_KeyState[1] = Input_KeyState[2] = Input_KeyState[3] = 0;
  GB_MBC7UpdateTilt(Input_KeysHeld[VKEY_NUMPAD0 + 8], Input_KeysHeld[VKEY_NUMPAD0 + 2],
                    Input_KeysHeld[VKEY_NUMPAD0 + 4], Input_KeysHeld[VKEY_NUMPAD0 + 6]);
  if (Input_ActionPressed(INPUT_FAST_FORWARD))
    FrameSkip_Set(&FrameSkip_CounterGB, fast_forward_skip(GB_FAST_FORWARD_SKIP));
  int fast_forward = Input_ActionHeld(INPUT_FAST_FORWARD);
  if (fast_forward)
    GB_SoundResetBuffer();
  else
    FrameSkip_Set(&FrameSkip_CounterGB, AutoFrameskip.current);
  GB_CPURunFrame();
  GB_FrameDone = 0;
  if (!FrameSkip_IsSkipped(&FrameSkip_CounterGB)) {
    GB_ConvertScreen(PresentBuffer);
    float dx = 0, dy = 0;
    if (GB_Rumble) {
      // Up to one game pixel each way, a fresh offset every frame.
      dx = 2.0f * ((float)(rand() % 32768) / 32767.0f - 0.5f);
      dy = 2.0f * ((float)(rand() % 32768) / 32767.0f - 0.5f);
    }
    int width = GB_SGBMode ? 256 : 160, height = GB_SGBMode ? 224 : 144;
    Platform_Present(PresentBuffer, width, height, dx, dy,
                     Config.opengl_filter == OPENGL_FILTER_LINEAR);
  }
  FrameSkip_Advance(&FrameSkip_CounterGB);
  fast_forward_wait(fast_forward);
}

void MainLoop_PresentFinishedPicture() {
  if (!PresentBuffer || SystemMode == SYSTEM_NONE) return;
  if (SystemMode == SYSTEM_GBA) {
    GBA_ConvertScreen(PresentBuffer);
    Platform_Present(PresentBuffer, GBA_SCREEN_WIDTH, GBA_SCREEN_HEIGHT, 0, 0,
                     Config.opengl_filter == OPENGL_FILTER_LINEAR);
  } else {
    GB_ConvertScreen(PresentBuffer);
    Platform_Present(PresentBuffer, GB_SGBMode ? 256 : 160, GB_SGBMode ? 224 : 144, 0, 0,
                     Config.opengl_filter == OPENGL_FILTER_LINEAR);
  }
}

// Rewind held: one snapshot back every other frame (twice the game's speed, with
// snapshots every four frames), silent, until the history is used up.
static void rewind_frame() {
  static int phase;
  if ((phase++ & 1) == 0 && Rewind_StepBack()) MainLoop_PresentFinishedPicture();
  reset_running_sample_ring();
  MainLoop_WaitFrame(1);
}

int MainLoop_FrameAdvancePending;

void MainLoop_FrameAdvance() {
  if (SystemMode == SYSTEM_NONE) return;
  if (!Emulation_Paused) {
    Emulation_Paused = 1;
    if (Shell_Frontend.menu_set_pause_check) Shell_Frontend.menu_set_pause_check(1);
    return;
  }
  MainLoop_FrameAdvancePending = 1;
}

void MainLoop_Run() {
  MainLoop_PacingSetup(Config.high_performance_timer);
  if (!PresentBuffer) PresentBuffer = (uint32_t*)calloc(PRESENT_PIXELS, sizeof(uint32_t));
  if (!PresentBuffer) {
    Debug_ErrorMsg("Not enought memory to run the emulation.");
    return;
  }
  next_tick_ms = MainLoop_Clock.time_ms() + 1000;
  for (;;) {
    memset(Input_KeysPressed, 0, sizeof(Input_KeysPressed));
    memset(Input_PadPressed, 0, sizeof(Input_PadPressed));
    if (!Platform_PumpEvents()) break;
    MainLoop_TickIfDue();
    Sound_FastForwardHeld = Input_ActionHeld(INPUT_FAST_FORWARD);
    if (WindowActive && Input_ActionPressed(INPUT_FRAME_ADVANCE)) MainLoop_FrameAdvance();

    const bool one_frame = Emulation_Paused && MainLoop_FrameAdvancePending;
    MainLoop_FrameAdvancePending = 0;
    if (!WindowActive || (Emulation_Paused && !one_frame)) {
      MainLoop_Clock.sleep_ms(1);
      continue;
    }
    if (SystemMode != SYSTEM_NONE && Settings.rewind_enabled && !one_frame && Input_ActionHeld(INPUT_REWIND)) {
      rewind_frame();
      continue;
    }
    switch (SystemMode) {
      case SYSTEM_GBA:
        run_gba_frame();
        if (Settings.rewind_enabled) Rewind_FrameDone();
        break;
      case SYSTEM_GB:
        run_gb_frame();
        if (Settings.rewind_enabled) Rewind_FrameDone();
        break;
      default:
        Platform_Present(nullptr, 0, 0, 0, 0, 0);
        Platform_WaitEvents(NO_ROM_WAIT_MS);
        break;
    }
  }
  Rom_Close(1);
}
