// The audio output stream: three buffers, each one third of the configured length,
// cycle through the platform's audio device. Whenever the device has played one, it
// is refilled by the fill callback (Sound_Fill: the running machine's sample ring, or
// silence) and queued behind the other two.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/platform.h"

enum { SOUND_RATE_HZ = 22050, SOUND_BUFFER_COUNT = 3 };

// Bytes of one buffer for a length in milliseconds: a third of the length, in whole
// stereo frames (4 bytes each). 100 ms gives 2940 bytes (735 frames).
int Sound_BufferBytes(int length_ms);

// Opens (or reopens) the device with `fill` and the length in ms (50-250): 1 on
// success, 0 when the device can't be opened (the caller reports it and runs silent).
// The three buffers are filled once and queued before the device starts.
int Sound_Open(Platform_AudioFillFn fill, int length_ms);
void Sound_Close();
int Sound_IsOpen();

// The program's fill callback. Runs on the audio thread: it reads SystemMode, the
// pause flag and the two flags below, and plays silence unless a machine runs.
void Sound_Fill(uint8_t* buffer, int bytes);

// Set by the frame loop: 0 while the main window is inactive or a menu is open.
extern std::atomic<int> Sound_EnableFlag;
// Set by the frame loop while Space (fast forward) is held: the sound is discarded.
extern std::atomic<int> Sound_FastForwardHeld;

// What the device's callback calls: copies `bytes` of the queued buffers into `out`,
// refilling each buffer as soon as it has been played out. The platform passes it
// to its device; tests and the headless runner call it through the headless device.
void Sound_DevicePull(uint8_t* out, int bytes);

// The queued buffers and the play position, for a runner that keeps them in its save
// states (so a loaded state plays on exactly as the uninterrupted run). Only between
// fills on the program thread, with a device that has no thread of its own.
void Sound_StreamSave(std::vector<uint8_t>& out);
int Sound_StreamLoad(const uint8_t* data, size_t size);
