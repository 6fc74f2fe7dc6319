// The few host operations the shell and the machines need. The desktop program
// implements them with SDL2/OpenGL/ImGui (frontend/), the headless runner, tests and
// benchmarks without any window (tools/headless/platform_headless.cpp). Exactly one
// implementation is linked into each executable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum PlatformMessageIcon { PLATFORM_MSG_PLAIN = 0, PLATFORM_MSG_ERROR = 1 };

// Blocks the calling thread until the user closes the box.
void Platform_MessageBox(const char* text, const char* caption, int icon);

// Milliseconds since some fixed point, wrapping like a 32-bit tick count.
uint32_t Platform_TimeMs();
void Platform_SleepMs(uint32_t ms);

// High-resolution counter; a frequency of 0 means there is none.
uint64_t Platform_CounterNow();
uint64_t Platform_CounterFrequency();

// Audio device: 22050 Hz, stereo, signed 16-bit. The fill callback runs on the
// device's own thread and must fill exactly `bytes` bytes. Returns 1 when open.
typedef void (*Platform_AudioFillFn)(uint8_t* buffer, int bytes);
int Platform_AudioOpen(int rate_hz, int buffer_bytes, Platform_AudioFillFn fill);
void Platform_AudioClose();

// Shows `width` x `height` RGBA pixels (rows packed) scaled to the window; dx/dy
// shift the picture by that many game pixels (the rumble jitter); linear selects
// the texture filter. An empty picture (width 0) clears the window.
void Platform_Present(const uint32_t* pixels, int width, int height, float dx, float dy, int linear);
void Platform_SetTitle(const char* title);

// Asks the user for a ROM file; returns 1 with the chosen path, 0 when cancelled.
int Platform_OpenFileDialog(std::string& path);

// The frame loop's window events: handles every queued event of the program's windows
// (menus, accelerators, keys into the key tables, tool windows). Returns 0 once the
// user has asked to quit.
int Platform_PumpEvents();
// Sleeps up to `ms` milliseconds, returning early when a window event arrives.
void Platform_WaitEvents(uint32_t ms);
