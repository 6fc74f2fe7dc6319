// PNG files: the writer behind screenshots and printer pages, and their numbered names.
#pragma once
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

// Writes width x height pixels of four bytes (red, green, blue, unused) as an
// 8-bit RGB PNG file. Returns 1 when the file was written; failures are reported
// with Debug_ErrorMsg.
int Screenshot_SavePNG(const char* path, int width, int height, const uint8_t* pixels);

// "<ProgramDirectory>/screenshots/": where screenshots and printer pages go.
std::string Screenshot_Folder();
// The first "<folder><prefix><n>.png" from *counter on that doesn't exist yet (a
// dangling link counts as existing); *counter keeps that number.
std::string Screenshot_NextPath(const std::string& folder, const char* prefix, int* counter);

// In-memory PNG (save state thumbnails): width x height pixels of four bytes (red,
// green, blue, unused) to an 8-bit RGB PNG, and back to RGBA bytes (alpha 255). The
// reader refuses pictures larger than max_width x max_height. 1 on success.
int Png_Encode(int width, int height, const uint8_t* pixels, std::vector<uint8_t>& out);
int Png_Decode(const uint8_t* data, size_t size, int max_width, int max_height, int* width, int* height,
               std::vector<uint8_t>& rgba);
