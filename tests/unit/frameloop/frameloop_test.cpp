// Frame loop rules: the key table, the one-second tick (title and automatic frame
// skip), frame-skip counters and both pacing modes against a fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/common.h"
#include "shell/config.h"
#include "shell/frameloop.h"
#include "shell/rom.h"
#include "shell/settings.h"

namespace {

// A clock that only moves when the loop sleeps or polls it.
struct FakeClock {
  uint64_t now_us = 0;
  uint32_t poll_step_us = 100;  // time one poll of the counter takes
  std::vector<uint32_t> sleeps;
};
FakeClock fake;

uint32_t fake_time_ms() {
  fake.now_us += fake.poll_step_us;
  return (uint32_t)(fake.now_us / 1000);
}
void fake_sleep_ms(uint32_t ms) {
  fake.sleeps.push_back(ms);
  fake.now_us += (uint64_t)ms * 1000;
}
uint64_t fake_counter() {
  fake.now_us += fake.poll_step_us;
  return fake.now_us;  // one count per microsecond
}
uint64_t fake_frequency() { return 1000000; }
uint64_t no_frequency() { return 0; }

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeClock();
    MainLoop_Clock = {fake_time_ms, fake_sleep_ms, fake_counter, fake_frequency};
    Input_ReleaseAll();
    Config_SetDefaults();
    SystemMode = SYSTEM_NONE;
    Emulation_Paused = 0;
    WindowActive = 1;
    AutoFrameskip.current = 0;
    AutoFrameskip.countdown = 2;
    MainLoop_FrameCount = 0;
    MainLoop_FramesPerSecond = 0;
  }
};

TEST_F(FrameLoopTest, KeyTableMapsBothMachines) {
  struct Case {
    int vkey;
    uint8_t gb;
    uint16_t gba_pressed;
  } cases[] = {
      {VKey_Letter('X'), GB_KEY_A, 1 << 0},      {VKey_Letter('Z'), GB_KEY_B, 1 << 1},
      {VKEY_SHIFT, GB_KEY_SELECT, 1 << 2},       {VKEY_RETURN, GB_KEY_START, 1 << 3},
      {VKEY_RIGHT, GB_KEY_RIGHT, 1 << 4},        {VKEY_LEFT, GB_KEY_LEFT, 1 << 5},
      {VKEY_UP, GB_KEY_UP, 1 << 6},              {VKEY_DOWN, GB_KEY_DOWN, 1 << 7},
      {VKey_Letter('S'), 0, 1 << 8},             {VKey_Letter('A'), 0, 1 << 9},
      {VKEY_SPACE, 0, 0},                        {VKEY_NUMPAD0 + 8, 0, 0},
      {VKey_Letter('Q'), 0, 0},
  };
  EXPECT_EQ(Input_GBButtons(), 0);
  EXPECT_EQ(Input_GBAKeyInput(), 0x3FF);
  for (const Case& c : cases) {
    Input_ReleaseAll();
    Input_KeyDown(c.vkey);
    EXPECT_EQ(Input_GBButtons(), c.gb) << "vkey " << c.vkey;
    EXPECT_EQ(Input_GBAKeyInput(), 0x3FF & ~c.gba_pressed) << "vkey " << c.vkey;
  }
  // Several at once, then a key-up releases only its own button.
  Input_ReleaseAll();
  Input_KeyDown(VKey_Letter('X'));
  Input_KeyDown(VKEY_DOWN);
  Input_KeyDown(VKey_Letter('A'));
  EXPECT_EQ(Input_GBButtons(), GB_KEY_A | GB_KEY_DOWN);
  EXPECT_EQ(Input_GBAKeyInput(), 0x3FF & ~(1 | 1 << 7 | 1 << 9));
  Input_KeyUp(VKey_Letter('X'));
  EXPECT_EQ(Input_GBButtons(), GB_KEY_DOWN);
  EXPECT_EQ(Input_KeysPressed[VKey_Letter('X')], 1);  // key-downs stay until the next pump
}

TEST_F(FrameLoopTest, KeyCodesOutsideTheTableAreIgnored) {
  Input_KeyDown(0);
  Input_KeyDown(-5);
  Input_KeyDown(VKEY_COUNT);
  Input_KeyUp(100000);
  for (int i = 0; i < VKEY_COUNT; i++) EXPECT_EQ(Input_KeysHeld[i], 0) << i;
}

TEST_F(FrameLoopTest, DeactivationReleasesKeysAndActivationRestores) {
  Input_KeyDown(VKey_Letter('X'));
  MainLoop_Deactivate();
  EXPECT_EQ(WindowActive, 0);
  EXPECT_EQ(Input_GBButtons(), 0);
  MainLoop_Activate();
  EXPECT_EQ(WindowActive, 1);
}

TEST_F(FrameLoopTest, TitleTexts) {
  char title[128];
  MainLoop_FormatTitle(title, sizeof(title), 0, 60, 0);
  EXPECT_STREQ(title, "Brindlecast");
  MainLoop_FormatTitle(title, sizeof(title), 1, 60, 0);
  EXPECT_STREQ(title, "Brindlecast: 60 fps - 100.00%");
  MainLoop_FormatTitle(title, sizeof(title), 1, 60, 2);
  EXPECT_STREQ(title, "Brindlecast: 60 fps (2) - 100.00%");
  MainLoop_FormatTitle(title, sizeof(title), 1, 59, 0);
  EXPECT_STREQ(title, "Brindlecast: 59 fps - 98.33%");
  MainLoop_FormatTitle(title, sizeof(title), 1, 612, 0);
  EXPECT_STREQ(title, "Brindlecast: 612 fps - 1020.00%");
}

TEST_F(FrameLoopTest, TickTakesTheFrameCountAndFixedSkip) {
  Config.frameskip = 2;
  MainLoop_FrameCount = 60;
  MainLoop_SecondTick();
  EXPECT_EQ(MainLoop_FramesPerSecond, 60);
  EXPECT_EQ(MainLoop_FrameCount, 0);
  EXPECT_EQ(AutoFrameskip.current, 2);
}

TEST_F(FrameLoopTest, AutoSkipRisesAfterCountdownAndNeverFalls) {
  Config.frameskip = FRAMESKIP_AUTO;
  std::vector<int> skips;
  int fps_per_second[] = {50, 50, 50, 50, 60, 60, 50};
  for (int fps : fps_per_second) {
    MainLoop_FrameCount = fps;
    MainLoop_SecondTick();
    skips.push_back(AutoFrameskip.current);
  }
  // Two seconds of grace, then +1 per slow second; fast seconds keep the skip.
  EXPECT_EQ(skips, (std::vector<int>{0, 0, 1, 2, 2, 2, 3}));
}

TEST_F(FrameLoopTest, AutoSkipThresholdIs57) {
  Config.frameskip = FRAMESKIP_AUTO;
  AutoFrameskip.countdown = 0;
  MainLoop_FrameCount = 58;
  MainLoop_SecondTick();
  EXPECT_EQ(AutoFrameskip.current, 0);
  MainLoop_FrameCount = 57;
  MainLoop_SecondTick();
  EXPECT_EQ(AutoFrameskip.current, 1);
}

TEST_F(FrameLoopTest, AutoSkipWaitsWhileInactiveAndStopsWhilePaused) {
  Config.frameskip = FRAMESKIP_AUTO;
  AutoFrameskip.countdown = 0;
  WindowActive = 0;
  MainLoop_FrameCount = 0;
  MainLoop_SecondTick();
  EXPECT_EQ(AutoFrameskip.countdown, 2);
  EXPECT_EQ(AutoFrameskip.current, 0);

  WindowActive = 1;
  AutoFrameskip.countdown = 0;
  Emulation_Paused = 1;
  MainLoop_FrameCount = 0;
  MainLoop_SecondTick();
  EXPECT_EQ(AutoFrameskip.current, 0);
  EXPECT_EQ(MainLoop_FramesPerSecond, 0);  // the rate is still taken while paused

  Config.frameskip = 5;
  MainLoop_SecondTick();
  EXPECT_EQ(AutoFrameskip.current, 0);  // paused: not even the fixed value is taken
}

TEST_F(FrameLoopTest, FrameSkipCounterDrawsOneFrameInN) {
  struct Case {
    int setting;
    const char* pattern;  // D drawn, s skipped, over 10 frames
  } cases[] = {{0, "DDDDDDDDDD"}, {1, "DDDDDDDDDD"}, {2, "DsDsDsDsDs"}, {3, "DssDssDssD"},
               {10, "Dssssssss"}};
  for (const Case& c : cases) {
    FrameSkipCounter counter = {0, 0};
    FrameSkip_Set(&counter, c.setting);
    std::string seen;
    for (size_t i = 0; i < strlen(c.pattern); i++) {
      seen += FrameSkip_IsSkipped(&counter) ? 's' : 'D';
      FrameSkip_Advance(&counter);
    }
    EXPECT_EQ(seen, c.pattern) << "setting " << c.setting;
  }
  // Setting the same value again keeps the position in the cycle; a new value restarts it.
  FrameSkipCounter counter = {0, 0};
  FrameSkip_Set(&counter, 3);
  FrameSkip_Advance(&counter);
  FrameSkip_Set(&counter, 3);
  EXPECT_TRUE(FrameSkip_IsSkipped(&counter));
  FrameSkip_Set(&counter, 4);
  EXPECT_FALSE(FrameSkip_IsSkipped(&counter));
}

TEST_F(FrameLoopTest, MillisecondPacingGivesSixteenOrSeventeen) {
  MainLoop_PacingSetup(0);
  ASSERT_EQ(MainLoop_Pacing.high_res, 0);
  uint32_t start = MainLoop_Pacing.last_frame_ms;
  MainLoop_FramesPerSecond = 60;
  MainLoop_WaitFrame(1);
  EXPECT_EQ(MainLoop_Pacing.last_frame_ms - start, 16u);
  for (uint32_t s : fake.sleeps) EXPECT_EQ(s, 1u);  // sleeps in 1 ms steps only
  EXPECT_GE(fake.sleeps.size(), 10u);

  MainLoop_FramesPerSecond = 61;  // running fast: stretch to 17 ms
  start = MainLoop_Pacing.last_frame_ms;
  MainLoop_WaitFrame(1);
  EXPECT_EQ(MainLoop_Pacing.last_frame_ms - start, 17u);
  EXPECT_EQ(MainLoop_FrameCount, 2);
}

TEST_F(FrameLoopTest, HighResolutionPacingSleepsThenPollsToTheDeadline) {
  MainLoop_PacingSetup(1);
  ASSERT_EQ(MainLoop_Pacing.high_res, 1);
  EXPECT_EQ(MainLoop_Pacing.counts_per_frame, 1000000u / 60);
  EXPECT_EQ(MainLoop_Pacing.counts_per_ms, 1000u);
  uint64_t deadline = MainLoop_Pacing.deadline + MainLoop_Pacing.counts_per_frame;
  MainLoop_WaitFrame(1);
  // 16.6 ms left: one sleep of 15 ms, then polling up to the deadline.
  ASSERT_EQ(fake.sleeps.size(), 1u);
  EXPECT_EQ(fake.sleeps[0], 15u);
  EXPECT_GE(MainLoop_Pacing.deadline, deadline);
  EXPECT_LT(MainLoop_Pacing.deadline, deadline + 2 * fake.poll_step_us);
  EXPECT_EQ(MainLoop_FrameCount, 1);
}

TEST_F(FrameLoopTest, HighResolutionPacingDoesNotMakeUpLateFrames) {
  MainLoop_PacingSetup(1);
  fake.now_us += 50000;  // the frame took 50 ms
  MainLoop_WaitFrame(1);
  EXPECT_TRUE(fake.sleeps.empty());
  uint64_t after_late = MainLoop_Pacing.deadline;
  EXPECT_GE(after_late, fake.now_us - 2 * fake.poll_step_us);
  // The next frame waits a whole frame from the late one, not less.
  MainLoop_WaitFrame(1);
  EXPECT_GE(MainLoop_Pacing.deadline - after_late, MainLoop_Pacing.counts_per_frame);
}

TEST_F(FrameLoopTest, ShortRemainderIsPolledWithoutSleeping) {
  MainLoop_PacingSetup(1);
  fake.now_us += 14000;  // 2.6 ms left
  MainLoop_WaitFrame(1);
  EXPECT_TRUE(fake.sleeps.empty());
}

TEST_F(FrameLoopTest, FastForwardOnlyCounts) {
  MainLoop_PacingSetup(1);
  uint64_t before = fake.now_us;
  MainLoop_WaitFrame(0);
  MainLoop_WaitFrame(0);
  EXPECT_EQ(fake.now_us, before);
  EXPECT_EQ(MainLoop_FrameCount, 2);
}

TEST_F(FrameLoopTest, MissingCounterFallsBackToMilliseconds) {
  MainLoop_Clock.counter_frequency = no_frequency;
  MainLoop_PacingSetup(1);  // reports through an error box (stderr in tests)
  EXPECT_EQ(MainLoop_Pacing.high_res, 0);
  uint32_t start = MainLoop_Pacing.last_frame_ms;
  MainLoop_WaitFrame(1);
  EXPECT_EQ(MainLoop_Pacing.last_frame_ms - start, 16u);
}

}  // namespace

namespace {

// A box opened while a game runs (an error from a key or from the emulation): the
// tick goes on in the box's own event loop, as for an inactive window, and after the
// box the frame skip is where it was, however long it was open and whenever it came.
TEST_F(FrameLoopTest, MessageBoxLeavesTheAutoSkipAsItWas) {
  Config.frameskip = FRAMESKIP_AUTO;
  SystemMode = SYSTEM_GB;
  AutoFrameskip.countdown = 0;
  fake.poll_step_us = 1000;
  // A steady second at full speed, then 20 frames and the box.
  for (int box = 0; box < 2; box++) {
    MainLoop_FrameCount = 60;
    while (MainLoop_FrameCount) MainLoop_TickIfDue();
    EXPECT_EQ(MainLoop_FramesPerSecond, 60);
    MainLoop_FrameCount = 20;
    MainLoop_BoxOpened();
    int ticks_in_box = 0;
    uint64_t until = fake.now_us + 3500000;
    while (fake.now_us < until) {
      int before = MainLoop_FramesPerSecond;
      MainLoop_FramesPerSecond = -1;
      MainLoop_TickIfDue();
      if (MainLoop_FramesPerSecond != -1) ticks_in_box++;
      else MainLoop_FramesPerSecond = before;
      fake_sleep_ms(10);
    }
    EXPECT_GE(ticks_in_box, 3);                // the title kept counting
    EXPECT_EQ(MainLoop_FramesPerSecond, 0);    // ... no frames while the box was open
    MainLoop_BoxClosed();
    // The seconds after the box: a partial one, then full speed again.
    for (int frames : {45, 60, 60, 60}) {
      MainLoop_FrameCount = frames;
      uint64_t second_end = fake.now_us + 1000000;
      while (fake.now_us < second_end) {
        MainLoop_TickIfDue();
        fake_sleep_ms(10);
      }
    }
    EXPECT_EQ(AutoFrameskip.current, 0) << "after box " << box + 1;
  }
  EXPECT_EQ(MainLoop_BoxesOpen, 0);
}

}  // namespace

// Fast forward at a chosen speed waits that fraction of a frame, in both pacing
// modes; a speed the setting can't hold means unlimited.
TEST_F(FrameLoopTest, FastForwardSpeedWaitsAFractionOfAFrame) {
  struct Case {
    int setting, factor;
  };
  for (Case c : {Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{8, 8}, Case{0, 0}, Case{5, 0}, Case{-1, 0}}) {
    Settings.fast_forward_speed = c.setting;
    EXPECT_EQ(MainLoop_FastForwardSpeed(), c.factor) << c.setting;
  }
  MainLoop_PacingSetup(1);
  uint64_t start = MainLoop_Pacing.deadline;
  MainLoop_WaitFrameFraction(4);
  EXPECT_GE(MainLoop_Pacing.deadline - start, 1000000u / 60 / 4);
  EXPECT_LT(MainLoop_Pacing.deadline - start, 1000000u / 60 / 4 + 2 * fake.poll_step_us);

  MainLoop_PacingSetup(0);
  uint32_t ms_start = MainLoop_Pacing.last_frame_ms;
  MainLoop_WaitFrameFraction(2);
  EXPECT_GE(MainLoop_Pacing.last_frame_ms - ms_start, 8u);
  EXPECT_LE(MainLoop_Pacing.last_frame_ms - ms_start, 9u);
  EXPECT_EQ(MainLoop_FrameCount, 2);
  Settings_SetDefaults();
}

// Frame advance pauses a running game first; while paused it asks for one frame.
TEST_F(FrameLoopTest, FrameAdvancePausesThenStepsOneFrame) {
  MainLoop_FrameAdvancePending = 0;
  MainLoop_FrameAdvance();
  EXPECT_EQ(Emulation_Paused, 0) << "no game: nothing to do";
  SystemMode = SYSTEM_GB;
  MainLoop_FrameAdvance();
  EXPECT_EQ(Emulation_Paused, 1);
  EXPECT_EQ(MainLoop_FrameAdvancePending, 0);
  MainLoop_FrameAdvance();
  EXPECT_EQ(Emulation_Paused, 1);
  EXPECT_EQ(MainLoop_FrameAdvancePending, 1);
  MainLoop_FrameAdvancePending = 0;
  SystemMode = SYSTEM_NONE;
}
