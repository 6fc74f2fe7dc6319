// The GB sound unit (see sound.h). The channel model follows in the next commits;
// for now the ring and its consumer side are complete so the audio stream links.
#include "gb/sound.h"

#include <cstring>

#include "gb/gb.h"
#include "shell/config.h"

GB_SampleRingState GB_SampleRing;
GB_SoundState GB_Sound;
int8_t GB_WaveSamples[32];
const int8_t GB_SquareDutyTable[4 * 32] = {};
uint8_t GB_NoiseTable15[4096];
uint8_t GB_NoiseTable7[16];

void GB_SoundResetBuffer() {
  std::lock_guard<std::mutex> hold(GB_SampleRing.reset_lock);
  GB_SampleRing.write_index = 0;
  GB_SampleRing.read_index = 0;
  GB_SampleRing.buffered_pairs.store(0, std::memory_order_relaxed);
  GB_SampleRing.free_pairs.store(GB_SOUND_RING_PAIRS, std::memory_order_release);
}

void GB_SoundInit() {
  memset(&GB_Sound, 0, sizeof(GB_Sound));
  GB_SoundResetBuffer();
  GB_Sound.initialised = 1;
}

void GB_SoundEnd() {}
void GB_SoundClocks(int) {}
void GB_SoundRegisterWrite(uint16_t, uint8_t) {}
int GB_SoundMasterEnabled() { return GB_Sound.master_enable; }
void GB_SoundGenerateSample() {}

void GB_SoundFillBuffer(uint8_t* buffer, int bytes) {
  if (!GB_Sound.initialised || Config.sound_mute) {
    memset(buffer, 0, (size_t)bytes);
    return;
  }
}
