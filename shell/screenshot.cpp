/*
 * Writes the running machine's last finished picture to a PNG file and shows a message with the
 * file's name. Each machine's function allocates a picture, fills it, has Screenshot_NextPath
 * choose a name with that machine's counter, saves the file and frees the picture. When memory
 * runs out or the save fails, it ends without a message of its own.
 */
#include "shell/screenshot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gb/gb.h"
#include "gba/gba.h"
#include "shell/config.h"
#include "shell/png.h"
#include "shell/rom.h"

int Screenshot_CounterGB = 0;
int Screenshot_CounterGBA = 0;

// Shows the name without its folder: "a/b.png" gives "b.png", and a path without a slash is shown
// whole.
static void saved_message(const std::string& path) {
  size_t slash = path.rfind('/');
  Shell_ShowMessage("Screenshot saved: " + (slash == std::string::npos ? path : path.substr(slash + 1)));
}

void Screenshot_TakeGB() {
  const int width = GB_SGBMode ? 256 : 160;
  const int height = GB_SGBMode ? 224 : 144;
  uint8_t* picture = (uint8_t*)malloc((size_t)width * height * 4);
  if (!picture) return;
  // The last finished frame, without blur or colour correction.
  const uint16_t* frame = GB_FrameBuffers[1 - GB_DrawBufferIndex];
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      // Rows lie GB_FRAMEBUFFER_WIDTH apart in the frame but width apart in the picture.
      uint16_t c = frame[y * GB_FRAMEBUFFER_WIDTH + x];
      uint8_t* out = picture + ((size_t)y * width + x) * 4;
      // Five bits times 8 span 0 to 248, so full brightness, 31, becomes 248.
      out[0] = (uint8_t)((c & 0x1F) * 8);
      out[1] = (uint8_t)(((c >> 5) & 0x1F) * 8);
      out[2] = (uint8_t)(((c >> 10) & 0x1F) * 8);
      out[3] = 0;
    }
  }
  std::string path = Screenshot_NextPath(Screenshot_Folder(), "gb_screenshot", &Screenshot_CounterGB);
  if (Screenshot_SavePNG(path.c_str(), width, height, picture)) saved_message(path);
  free(picture);
}

void Screenshot_TakeGBA() {
  uint32_t* picture = (uint32_t*)malloc(sizeof(uint32_t) * GBA_SCREEN_WIDTH * GBA_SCREEN_HEIGHT);
  if (!picture) return;
  GBA_ConvertScreen(picture);
  std::string path = Screenshot_NextPath(Screenshot_Folder(), "gba_screenshot", &Screenshot_CounterGBA);
  if (Screenshot_SavePNG(path.c_str(), GBA_SCREEN_WIDTH, GBA_SCREEN_HEIGHT, (const uint8_t*)picture))
    saved_message(path);
  free(picture);
}

void Screenshot_Take() {
  if (SystemMode == SYSTEM_GB)
    Screenshot_TakeGB();
  else if (SystemMode == SYSTEM_GBA)
    Screenshot_TakeGBA();
}
