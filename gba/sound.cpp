// GBA sound unit (device logic being filled in).
#include "gba/sound.h"
#include "gba/gba.h"
#include <cstring>

GBA_SampleRingState GBA_SampleRing;

void GBA_SoundInit() {}
int32_t GBA_SoundClocks(int32_t) { return 0x10000; }
void GBA_SoundRegisterWrite(uint32_t, uint16_t) {}
void GBA_SoundFifoTimerOverflow(int) {}
int GBA_SoundChannelVolume(int) { return 0; }
void GBA_SoundResetBuffer() {}
void GBA_SoundFillBuffer(uint8_t* buffer, int bytes) { memset(buffer, 0, bytes); }
