// Emulated frames per second of the GBA machine on our own test programs
// (tests/roms/gbadev, built into <build>/roms/gbadev):
// - scene.gba: mode 0 with four scrolling text layers, 128 moving objects and alpha
//   blending, each frame converted for the screen as the frame loop does; then the
//   same with every other frame skipped (skipped frames draw nothing);
// - picture.gba: the same scene with window 0 moving and an H-blank DMA writing BG1's
//   offset on every line;
// - affine.gba: mode 2 with both affine layers and 64 affine double-size objects, all
//   rotating every frame, with alpha blending;
// - dsound.gba: Direct Sound streamed from ROM through DMA 1 into FIFO A by timer 0,
//   with the sample ring drained as the audio stream would;
// - cpubound.gba: ARM code in IWRAM called from Thumb code in ROM, never waiting;
// - cpuprefetch.gba: the same with WAITCNT = 0x4317 first (ROM 3/1, the prefetch
//   buffer on), as most games start;
// - romdata.gba: Thumb code in ROM with the buffer on that reads ROM for data (literal
//   pools, const tables); romdatanopf.gba the same with the buffer off;
// - romdataarm.gba, romdataarmnopf.gba: the same two compiled as ARM code;
// - armbound.gba: a game's inner loops in ARM code in IWRAM (block copy, palette fade,
//   table lookup, vertex transform), never waiting;
// - busywait.gba: a small game's frame loop that waits for the V-blank by polling
//   DISPSTAT and VCOUNT;
// - rasterirq.gba: raster effects from interrupts: Thumb code in ROM (prefetch buffer
//   on) waiting in VBlankIntrWait, an H-blank interrupt on every line whose ARM handler
//   in IWRAM writes two scroll offsets and a blend value from tables.
// Each frame is converted for the screen and the sound drained, as the frame loop does.
//   bench_gbadev [ROM_DIR] [FRAMES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gba/gba.h"
#include "shell/common.h"
#include "shell/config.h"
#include "shell/files.h"
#include "shell/rom.h"

static uint32_t present[PRESENT_PIXELS];

static void run(const char* label, const std::string& rom, int frames, int skip, bool drain) {
  if (!Rom_Load(rom.c_str())) {
    printf("%-24s could not load %s\n", label, rom.c_str());
    return;
  }
  FrameSkip_Set(&FrameSkip_CounterGBA, skip);
  uint8_t audio[368 * 4];  // about one frame of pairs
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; f++) {
    GBA_SetKeyInput(0x3FF);
    GBA_KeypadCheck();
    GBA_RunFrame();
    if (!FrameSkip_IsSkipped(&FrameSkip_CounterGBA)) GBA_ConvertScreen(present);
    FrameSkip_Advance(&FrameSkip_CounterGBA);
    if (drain) GBA_SoundFillBuffer(audio, sizeof audio);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%-24s frames=%d seconds=%.3f fps=%.0f\n", label, frames, seconds, frames / seconds);
  FrameSkip_Set(&FrameSkip_CounterGBA, 0);
  Rom_Close(0);
}

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : File_ExecutableDirectory() + "/roms/gbadev";
  int frames = argc > 2 ? atoi(argv[2]) : 3600;
  Config_SetDefaults();
  printf("GBA devices, %d frames\n", frames);
  run("scene (4 BGs, 128 OBJ)", dir + "/scene.gba", frames, 0, true);
  run("scene, skip 1 of 2", dir + "/scene.gba", frames, 2, true);
  run("picture (+WIN0, HDMA)", dir + "/picture.gba", frames, 0, true);
  run("affine (rot BGs, 64 OBJ)", dir + "/affine.gba", frames, 0, true);
  run("dsound (DMA 1 FIFO A)", dir + "/dsound.gba", frames, 0, true);
  run("cpubound (ARM+Thumb)", dir + "/cpubound.gba", frames, 0, true);
  run("cpuprefetch (+prefetch)", dir + "/cpuprefetch.gba", frames, 0, true);
  run("romdata (ROM tables)", dir + "/romdata.gba", frames, 0, true);
  run("romdatanopf (no prefetch)", dir + "/romdatanopf.gba", frames, 0, true);
  run("romdataarm (ARM in ROM)", dir + "/romdataarm.gba", frames, 0, true);
  run("romdataarmnopf (ARM, no pf)", dir + "/romdataarmnopf.gba", frames, 0, true);
  run("armbound (ARM in IWRAM)", dir + "/armbound.gba", frames, 0, true);
  run("busywait (polls V-blank)", dir + "/busywait.gba", frames, 0, true);
  run("rasterirq (H-blank IRQs)", dir + "/rasterirq.gba", frames, 0, true);
  return 0;
}
