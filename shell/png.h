#pragma once
#include <cstdint>

// Writes width x height pixels of four bytes (red, green, blue, unused) as an
// 8-bit RGB PNG file. Returns 1 when the file was written; failures are reported
// with Debug_ErrorMsg.
int Screenshot_SavePNG(const char* path, int width, int height, const uint8_t* pixels);
