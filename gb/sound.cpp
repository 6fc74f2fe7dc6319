// The GB sound unit (see sound.h). The channels' rules are in sound_channels.cpp; this
// file clocks them, steps their frame sequencer on DIV's falling bit (the devices call
// GB_DivApuHook), hands their output to the synthesizer and keeps the core's I/O bytes
// in step for the viewers.
#include "gb/sound.h"

#include <cstring>

#include "gb/cpu.h"
#include "gb/devices.h"
#include "gb/gb.h"
#include "gb/memory.h"
#include "shell/config.h"

SampleRing GB_SampleRing;
GB_SoundState GB_Sound;

static int psg_model() {
  switch (GB_HardwareType) {
    case HW_GBC:
    case HW_GBA:
      return PSG_CGB;
    default:
      return PSG_DMG;
  }
}

// The viewers read the I/O array: it holds what a read of each register gives.
static void mirror_registers() {
  for (int reg = GB_IO_NR10; reg < GB_IO_WAVE + 16; reg++) GB_Memory.io[reg] = GB_PsgRead(GB_Sound.psg, reg);
}

static void end_block() {
  SoundSynth_EndBlock(GB_Sound.synth, GB_Sound.psg.time, GB_SampleRing, Config.volume / 128.0f,
                      !Config.sound_mute);
  GB_Sound.psg.time = 0;
}

void GB_SoundClocks(int clocks) {
  GB_Psg& p = GB_Sound.psg;
  if (p.channel_mask != (Config.channels_enabled & 15)) {
    p.channel_mask = Config.channels_enabled & 15;
    GB_PsgUpdateGains(p, GB_Sound.synth);
  }
  // A block ends at the end of the first call that reaches GB_SOUND_BLOCK_CLOCKS, so
  // the devices' slices each run in one go (every run costs the channels a set-up);
  // twice that is as long as a block may get within a call.
  while (clocks > 0) {
    int32_t run = 2 * GB_SOUND_BLOCK_CLOCKS - (int32_t)p.time;
    if (run > clocks) run = clocks;
    GB_PsgRun(p, GB_Sound.synth, (uint32_t)run);
    clocks -= run;
    if (p.time >= 2 * GB_SOUND_BLOCK_CLOCKS) end_block();
  }
  if (p.time >= GB_SOUND_BLOCK_CLOCKS) end_block();
}

// The devices call it at every falling edge of DIV's bit 4 (bit 5 in double speed),
// a DIV write's included, with the unit run up to that clock.
static void frame_sequencer_step() { GB_PsgFrameSequencerStep(GB_Sound.psg, GB_Sound.synth); }

void GB_SoundRegisterWrite(uint16_t address, uint8_t value) {
  GB_PsgWrite(GB_Sound.psg, GB_Sound.synth, address & 0xFF, value);
  mirror_registers();
}

uint8_t GB_SoundRegisterRead(uint16_t address) { return GB_PsgRead(GB_Sound.psg, address & 0xFF); }

int GB_SoundMasterEnabled() { return GB_Sound.psg.power ? 1 : 0; }

uint8_t GB_SoundPCM12() { return GB_PsgDigitalOutputs(GB_Sound.psg, 0); }
uint8_t GB_SoundPCM34() { return GB_PsgDigitalOutputs(GB_Sound.psg, 2); }

// ---------------------------------------------------------------------------------
// Life cycle and the consumer side

int GB_SoundRingPush(int16_t left, int16_t right) { return SampleRing_Push(GB_SampleRing, left, right); }

void GB_SoundResetBuffer() { SampleRing_Reset(GB_SampleRing); }

void GB_SoundInit() {
  GB_Sound = GB_SoundState{};
  SampleRing_Start(GB_SampleRing);
  SoundSynth_Init(GB_Sound.synth, GB_SOUND_CLOCK_HZ);
  GB_Sound.initialised = 1;

  static const uint8_t wave_dmg[16] = {0xAC, 0xDD, 0xDA, 0x48, 0x36, 0x02, 0xCF, 0x16,
                                       0x2C, 0x04, 0xE5, 0x2C, 0xAC, 0xDD, 0xDA, 0x48};
  static const uint8_t wave_sgb[16] = {0x00, 0xFF, 0x00, 0xFB, 0x00, 0xFF, 0x00, 0xFF,
                                       0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  static const uint8_t wave_cgb[16] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                                       0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  const uint8_t* wave = wave_cgb;
  if (GB_HardwareType == HW_GB || GB_HardwareType == HW_GBP)
    wave = wave_dmg;
  else if (GB_HardwareType == HW_SGB || GB_HardwareType == HW_SGB2)
    wave = wave_sgb;

  GB_Psg& p = GB_Sound.psg;
  memcpy(p.wave_ram, wave, 16);
  p.level_gain = GB_SOUND_LEVEL_GAIN;
  p.channel_mask = Config.channels_enabled & 15;
  GB_PsgReset(p, psg_model(), true);
  // The registers as the boot ROM leaves them.
  static const uint8_t boot_writes[][2] = {
      {0x10, 0x80}, {0x11, 0xBF}, {0x12, 0xF3}, {0x13, 0xFF}, {0x14, 0x3F}, {0x16, 0x3F}, {0x17, 0x00},
      {0x18, 0xFF}, {0x19, 0x3F}, {0x1A, 0x7F}, {0x1B, 0xFF}, {0x1C, 0x9F}, {0x1D, 0xFF}, {0x1E, 0x3F},
      {0x20, 0xFF}, {0x21, 0x00}, {0x22, 0x00}, {0x23, 0x3F}, {0x24, 0x77}, {0x25, 0xF3},
  };
  for (const auto& w : boot_writes) GB_PsgWrite(p, GB_Sound.synth, w[0], w[1]);
  // The boot sound's channel 1 has faded out but still counts as playing (NR52 0xF1),
  // except on the Super Game Boys, whose boot ROM plays no sound.
  if (GB_HardwareType != HW_SGB && GB_HardwareType != HW_SGB2) {
    p.ch[0].on = true;
    p.ch[0].volume = 0;
    p.ch[0].envelope_done = true;
    p.ch[0].timer = (2048 - p.ch[0].frequency) * 4;
  }
  // Power-on makes no click: the boot writes' steps are dropped, and the high-pass
  // filter starts settled (its output 0) at the level the channels rest at.
  SoundSynth_Init(GB_Sound.synth, GB_SOUND_CLOCK_HZ);
  p.time = 0;

  GB_DivApuHook = frame_sequencer_step;
  mirror_registers();
}

void GB_SoundEnd() {}

void GB_SoundFillBuffer(uint8_t* buffer, int bytes) {
  if (Config.sound_mute && bytes > 0) {
    memset(buffer, 0, (size_t)bytes);
    return;
  }
  SampleRing_Fill(GB_SampleRing, buffer, bytes);
}
