// The files of resources/ built into the program: the icon, the splash picture and
// the texts of the About, License and Readme windows.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The program icon (64 x 64), decoded once; nullptr when it can't be decoded.
SDL_Surface* Resources_Icon();
// The 720 x 405 splash picture as packed RGBA rows; false when it can't be decoded.
bool Resources_SplashPixels(std::vector<uint32_t>* pixels, int* width, int* height);
const char* Resources_AboutText();
const char* Resources_LicenseText();
const char* Resources_ReadmeText();

// Decodes a PNG held in memory into packed RGBA rows.
bool Resources_DecodePNG(const uint8_t* data, size_t size, std::vector<uint32_t>* pixels, int* width,
                         int* height);
