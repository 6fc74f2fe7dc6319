// The paint of a line against a pixel-by-pixel model of the priority order and the
// colour effects: alpha blending with and without a second target, brightening,
// darkening, semi-transparent objects, the window's effect bit; every layer, or only
// two, one or no backgrounds (the fused pass of a blend over at most two layers); the
// AVX2 forms and the plain loops alike.
#include <algorithm>
#include <cstring>

#include "gba/objects.h"
#include "gba_fixture.h"

namespace {

class GBACompose : public GBAMachine {
 protected:
  static uint16_t Colour(int layer, int x) { return (uint16_t)(((x * 7 + layer * 5) & 31) | ((x * 3 + layer) & 31) << 5 | ((x + layer * 9) & 31) << 10); }

  // BG0-BG2 with priorities 1, 0, 2, objects at priority 1 (every third of them
  // semi-transparent), each present on its own pattern of pixels; with `backgrounds`
  // below 3, only that many backgrounds and no objects.
  void Layers(int backgrounds = 3) {
    GBA_LineLayers& L = GBA_Layers;
    GBA_ClearObjectLines();
    static const int priority[4] = {1, 0, 2, 3};
    for (int bg = 0; bg < 4; bg++) {
      L.bg_drawn[bg] = bg < backgrounds;
      GBA_IOReg(GBA_IO_BG0CNT + 2 * bg) = (uint16_t)priority[bg];
      for (int x = 0; x < 240; x++) {
        L.bg_present[bg][x] = (uint8_t)(((x >> bg) & 3) != 0);
        L.bg_colour[bg][x] = Colour(bg, x);
      }
    }
    L.objects_drawn = backgrounds == 3;
    for (int x = 0; x < 240; x++) {
      L.backdrop[x] = Colour(5, 0);
      bool on = L.objects_drawn && (x % 7) < 3;
      L.obj_present[1][x] = on;
      L.obj_colour[1][x] = Colour(4, x);
      L.obj_semi[1][x] = on && (x % 21) < 7;
      L.any_semi = L.any_semi || L.obj_semi[1][x];
      L.effects[x] = (uint8_t)((x / 40) % 2 == 0);  // the window's effect bit, in bands
    }
  }

  struct Pixel {
    uint16_t colour;
    int code;  // 0-3 BG, 4 OBJ, 5 backdrop
    bool semi;
  };
  // Front to back: per priority the object line, then the backgrounds by number.
  static void Model(int x, Pixel& top, Pixel& below, bool& has_below) {
    const GBA_LineLayers& L = GBA_Layers;
    Pixel found[10];
    int n = 0;
    for (int p = 0; p < 4; p++) {
      if (L.obj_present[p][x]) found[n++] = {L.obj_colour[p][x], 4, L.obj_semi[p][x] != 0};
      for (int bg = 0; bg < 4; bg++)
        if (L.bg_drawn[bg] && (GBA_IOReg(GBA_IO_BG0CNT + 2 * bg) & 3) == p && L.bg_present[bg][x])
          found[n++] = {L.bg_colour[bg][x], bg, false};
    }
    found[n++] = {L.backdrop[x], 5, false};
    top = found[0];
    has_below = n > 1;
    if (has_below) below = found[1];
  }
  static uint16_t Expected(int x, uint16_t bldcnt, int eva, int evb, int evy) {
    Pixel top, below;
    bool has_below;
    Model(x, top, below, has_below);
    int mode = (bldcnt >> 6) & 3;
    bool second = has_below && ((bldcnt >> (8 + below.code)) & 1);
    auto channel = [](uint16_t c, int i) { return (c >> (5 * i)) & 31; };
    auto mix = [&](uint16_t a, uint16_t b) {
      uint16_t r = 0;
      for (int i = 0; i < 3; i++) r |= (uint16_t)(std::min(31, (channel(a, i) * eva >> 4) + (channel(b, i) * evb >> 4)) << (5 * i));
      return r;
    };
    if (top.semi && second) return mix(top.colour, below.colour);
    if (!GBA_Layers.effects[x] || !((bldcnt >> top.code) & 1)) return top.colour;
    if (mode == 1) return second ? mix(top.colour, below.colour) : top.colour;
    if (mode == 0) return top.colour;
    uint16_t r = 0;
    for (int i = 0; i < 3; i++) {
      int c = channel(top.colour, i);
      r |= (uint16_t)((mode == 2 ? c + ((31 - c) * evy >> 4) : c - (c * evy >> 4)) << (5 * i));
    }
    return r;
  }
};

TEST_F(GBACompose, LineMatchesThePixelModel) {
  const bool simd = GBA_ComposeSimd;
  for (bool vectors : {simd, false})
  for (int backgrounds : {3, 2, 1, 0})
  for (bool semi : {true, false}) {  // with and without semi-transparent object pixels
    if (backgrounds < 3 && semi) continue;  // no objects then
    Layers(backgrounds);
    GBA_ComposeSimd = vectors;
    if (!semi) {
      memset(GBA_Layers.obj_semi, 0, sizeof GBA_Layers.obj_semi);
      GBA_Layers.any_semi = false;
    }
    const struct {
      uint16_t bldcnt, bldalpha, bldy;
    } settings[] = {
        {0x0000, 0x0000, 0},   // no effect: semi-transparent objects alone
        {0x3E41, 0x0A06, 0},   // BG0 over BG1-3, OBJ and the backdrop
        {0x3F5F, 0x1010, 0},   // everything first and second target, 16/16 (saturates)
        {0x0250, 0x1F1F, 0},   // OBJ over BG1, factors above 16
        {0x0142, 0x0C04, 0},   // BG1 over BG0 alone, not over the backdrop
        {0x3F60, 0x0808, 0},   // the backdrop first target, with nothing behind it
        {0x0095, 0x0000, 7},   // brighten BG0, BG2 and OBJ
        {0x00E3, 0x0000, 16},  // darken BG0, BG1 and the backdrop fully
        {0x20DF, 0x0000, 20},  // darken, BLDY above 16
    };
    for (const auto& c : settings) {
      GBA_IOReg(GBA_IO_BLDCNT) = c.bldcnt;
      GBA_IOReg(GBA_IO_BLDALPHA) = c.bldalpha;
      GBA_IOReg(GBA_IO_BLDY) = c.bldy;
      int eva = std::min(16, c.bldalpha & 31), evb = std::min(16, (c.bldalpha >> 8) & 31), evy = std::min(16, (int)c.bldy);
      uint16_t out[240];
      GBA_ComposeLine(out);
      int wrong = 0;
      for (int x = 0; x < 240; x++)
        if (out[x] != Expected(x, c.bldcnt, eva, evb, evy) && wrong++ < 3)
          ADD_FAILURE() << "simd " << vectors << " backgrounds " << backgrounds << " semi " << semi << " BLDCNT " << std::hex << c.bldcnt << " at x " << std::dec << x << ": "
                        << std::hex << out[x] << " instead of " << Expected(x, c.bldcnt, eva, evb, evy);
    }
  }
  GBA_ComposeSimd = simd;
}

}  // namespace
