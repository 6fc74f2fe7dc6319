// Power-on state, the master switch, read-back, wave RAM access and the GBC PCM
// registers.
#include <gtest/gtest.h>

#include "sound_test_util.h"

using namespace soundtest;

TEST(GBSoundPowerOn, StatusAndWaveRamPerHardwareType) {
  const uint8_t dmg[16] = {0xAC, 0xDD, 0xDA, 0x48, 0x36, 0x02, 0xCF, 0x16,
                           0x2C, 0x04, 0xE5, 0x2C, 0xAC, 0xDD, 0xDA, 0x48};
  const uint8_t sgb[16] = {0x00, 0xFF, 0x00, 0xFB, 0x00, 0xFF, 0x00, 0xFF,
                           0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  const uint8_t cgb[16] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                           0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  // The boot sound leaves channel 1 counted as playing, but on the Super Game Boys.
  const struct {
    int hardware;
    const uint8_t* wave;
    uint8_t nr52;
  } cases[] = {
      {HW_GB, dmg, 0xF1},   {HW_GBP, dmg, 0xF1}, {HW_SGB, sgb, 0xF0},
      {HW_SGB2, sgb, 0xF0}, {HW_GBC, cgb, 0xF1}, {HW_GBA, cgb, 0xF1},
  };
  const uint8_t after_boot[][2] = {{0x10, 0x80}, {0x11, 0xBF}, {0x12, 0xF3}, {0x13, 0xFF}, {0x14, 0xBF},
                                   {0x16, 0x3F}, {0x17, 0x00}, {0x19, 0xBF}, {0x1A, 0x7F}, {0x1B, 0xFF},
                                   {0x1C, 0x9F}, {0x1E, 0xBF}, {0x20, 0xFF}, {0x21, 0x00}, {0x22, 0x00},
                                   {0x23, 0xBF}, {0x24, 0x77}, {0x25, 0xF3}};
  for (const auto& c : cases) {
    PowerUp(c.hardware);
    EXPECT_EQ(Read(NR52), c.nr52) << "hardware " << c.hardware;
    for (const auto& r : after_boot)
      EXPECT_EQ(Read((uint16_t)(0xFF00 | r[0])), r[1])
          << "hardware " << c.hardware << " FF" << std::hex << (int)r[0];
    for (int k = 0; k < 16; k++)
      EXPECT_EQ(Read((uint16_t)(WAVE + k)), c.wave[k]) << "hardware " << c.hardware << " byte " << k;
    EXPECT_EQ(GB_SoundMasterEnabled(), 1);
    // The start is silent: no click from the resting DAC levels either.
    for (int16_t v : Capture(2000)) ASSERT_EQ(v, 0) << "hardware " << c.hardware;
  }
}

TEST(GBSoundRegisters, ReadBackMasks) {
  PowerUp();
  // Everything written as 0 reads as the mask of bits that always read 1.
  const uint8_t masks[0x17] = {0x80, 0x3F, 0x00, 0xFF, 0xBF, 0xFF, 0x3F, 0x00, 0xFF, 0xBF, 0x7F, 0xFF,
                               0x9F, 0xFF, 0xBF, 0xFF, 0xFF, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x70};
  Write(NR52, 0x00);
  Write(NR52, 0x80);
  for (int r = 0; r < 0x16; r++) Write((uint16_t)(NR10 + r), 0x00);
  for (int r = 0; r < 0x16; r++)
    EXPECT_EQ(Read((uint16_t)(NR10 + r)), masks[r]) << "FF" << std::hex << 0x10 + r;
  EXPECT_EQ(Read(NR52), 0xF0);
  for (int r = 0x27; r < 0x30; r++) EXPECT_EQ(Read((uint16_t)(0xFF00 + r)), 0xFF);
  // Written as FF they read FF (the status bits of NR52 are the channels').
  for (int r = 0; r < 0x16; r++) Write((uint16_t)(NR10 + r), 0xFF);
  for (int r = 0; r < 0x16; r++) EXPECT_EQ(Read((uint16_t)(NR10 + r)), 0xFF) << "FF" << std::hex << 0x10 + r;
}

// Power-off clears every register and stops the channels; the DMG keeps its length
// counters (and loads them while off), the GBC clears them.
TEST(GBSoundMaster, PowerOffClearsRegistersAndLengthsByModel) {
  for (int hardware : {HW_GB, HW_GBC}) {
    PowerUp(hardware);
    OpenMixer();
    Write(NR11, 0xBE);  // duty 2, length 62: two steps
    Write(NR12, 0xF0);
    Trigger(NR13, 1024);
    Write(NR22, 0xF0);
    Trigger(NR23, 1024);
    ASSERT_EQ(Read(NR52) & 3, 3);

    Write(NR52, 0x00);
    EXPECT_EQ(Read(NR52), 0x70) << hardware;
    EXPECT_EQ(GB_SoundMasterEnabled(), 0);
    EXPECT_EQ(Read(NR11), 0x3F) << hardware;  // the duty is gone
    EXPECT_EQ(Read(NR50), 0x00);
    EXPECT_EQ(Read(NR51), 0x00);
    // While off the unit ignores writes, but for a DMG's lengths.
    Write(NR50, 0x77);
    EXPECT_EQ(Read(NR50), 0x00);
    Write(NR21, 0x3F);  // length 63: one step (DMG only)
    // The unit is silent: the output settles from the step the power-off made.
    EXPECT_LT(Swing(Left(Capture(3000)), 2500), 50) << hardware;

    Write(NR52, 0x80);
    OpenMixer();
    Write(NR12, 0xF0);
    Write(NR14, 0xC0);  // trigger with length enabled
    Write(NR22, 0xF0);
    Write(NR24, 0xC0);
    ASSERT_EQ(Read(NR52) & 3, 3);
    Steps(1);  // one length step
    if (hardware == HW_GB) {
      EXPECT_EQ(Read(NR52) & 3, 1) << "channel 2 had the length written while off";
      Steps(2);
      EXPECT_EQ(Read(NR52) & 3, 0) << "channel 1 kept its two steps";
    } else {
      EXPECT_EQ(Read(NR52) & 3, 3) << "cleared lengths reload 64 at the trigger";
    }
  }
}

// Channel 3 owns its wave RAM while it plays: a DMG reaches only the byte it is
// reading, and only in the clocks it reads it; a GBC always reaches that byte.
TEST(GBSoundWave, RamAccessWhilePlayingByModel) {
  for (int hardware : {HW_GB, HW_GBC}) {
    PowerUp(hardware);
    for (int k = 0; k < 16; k++) Write((uint16_t)(WAVE + k), (uint8_t)(k * 0x11));
    Write(NR30, 0x80);
    Trigger(NR33, 0x700);  // a step every (2048 - 1792) x 2 = 512 clocks
    const GB_PsgChannel& c = GB_Sound.psg.ch[2];
    RunClocks(c.timer);  // the first read: sample 1, byte 0
    ASSERT_EQ(c.wave_pos, 1);
    EXPECT_EQ(Read(WAVE + 5), 0x00) << hardware;  // the byte being read, not byte 5
    RunClocks(3);
    EXPECT_EQ(Read(WAVE + 5), hardware == HW_GB ? 0xFF : 0x00) << hardware;
    Write(WAVE + 9, 0xAB);   // lands on byte 0 on the GBC, nowhere on the DMG
    RunClocks(512 * 3 - 3);  // sample 4: byte 2, just read
    Write(WAVE, 0xCD);       // a DMG gets through now, to byte 2
    Write(NR30, 0x00);       // stop: all of wave RAM is the CPU's again
    EXPECT_EQ(Read(WAVE + 0), hardware == HW_GB ? 0x00 : 0xAB) << hardware;
    EXPECT_EQ(Read(WAVE + 2), 0xCD) << hardware;
    EXPECT_EQ(Read(WAVE + 5), 0x55) << hardware;
    EXPECT_EQ(Read(WAVE + 9), 0x99) << hardware;
  }
}

TEST(GBSoundRegisters, PcmRegistersShowTheDigitalOutputs) {
  PowerUp(HW_GBC);
  GB_GBCMode = 1;
  OpenMixer();
  Write(NR21, 0xC0);  // duty 3: high on steps 1-6
  Write(NR22, 0xA0);  // volume 10
  Trigger(NR23, 0x400);
  Write(NR42, 0x70);  // volume 7; the noise register starts all ones: output 0
  Write(NR44, 0x80);
  EXPECT_EQ(Read(0xFF76), 0x00);  // step 0 of duty 3 is low
  RunClocks(GB_Sound.psg.ch[1].timer);
  EXPECT_EQ(Read(0xFF76), 0xA0);  // channel 2 in the high nibble
  EXPECT_EQ(Read(0xFF77) & 0x0F, 0x00);
  // 15 noise steps of 8 clocks: the feedback has reached bit 0, noise outputs 7.
  Write(NR43, 0x00);
  Write(NR44, 0x80);
  RunClocks(8 * 15);
  EXPECT_EQ(Read(0xFF77), 0x70);
  GB_GBCMode = 0;
  PowerUp(HW_GB);
  EXPECT_EQ(Read(0xFF76), 0xFF);  // not there on a monochrome machine
  EXPECT_EQ(Read(0xFF77), 0xFF);
}

TEST(GBSoundMaster, MuteMakesNothingAndTheUnitStillRuns) {
  PowerUp();
  OpenMixer();
  Write(NR11, 63);
  Write(NR12, 0xF0);
  Trigger(NR13, 1024, true);
  Config.sound_mute = 1;
  Steps(2);
  EXPECT_EQ(BufferedPairs(), 0);
  EXPECT_EQ(Read(NR52) & 1, 0);  // the length still expired
  Config.sound_mute = 0;
}
