// The headless audio device: nothing plays. The runner's --wav and the tests drain
// the stream through it at the pace they choose, as a sound card's callback would.
#pragma once
#include <cstdint>

int Headless_AudioIsOpen();
int Headless_AudioBufferBytes();  // the buffer size the stream asked for, 0 when closed
// Calls the stream's fill callback for `bytes` bytes, as the device thread would.
void Headless_AudioPull(uint8_t* out, int bytes);
// Tests: make the next opens fail like a machine without a sound card.
void Headless_AudioFailOpen(int fail);
