// PNG files: the writer behind screenshots and printer pages, and their numbered names.
#pragma once
#include <cstdint>
#include <string>

// Writes width x height pixels of four bytes (red, green, blue, unused) as an
// 8-bit RGB PNG file. Returns 1 when the file was written; failures are reported
// with Debug_ErrorMsg.
int Screenshot_SavePNG(const char* path, int width, int height, const uint8_t* pixels);

// "<ProgramDirectory>/screenshots/": where screenshots and printer pages go.
std::string Screenshot_Folder();
// The first "<folder><prefix><n>.png" from *counter on that doesn't exist yet (a
// dangling link counts as existing); *counter keeps that number.
std::string Screenshot_NextPath(const std::string& folder, const char* prefix, int* counter);
