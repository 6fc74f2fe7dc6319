// The save state loader: a section stream (as a state file carries it) loaded into a
// running machine, then frames of whatever it accepted, and a save of the result.
// Input: one byte (the machine, Fuzz_StateMachineLoad's kind modulo 4), then the stream.
// A state the loader accepts must run without fault; one it refuses must leave the
// machine untouched.
#include <cstring>
#include <string>
#include <vector>

#include "gb/gb.h"
#include "gba/gba.h"
#include "shell/common.h"
#include "shell/config.h"
#include "tests/fuzz/fuzz_support.h"

enum { FRAMES = 3 };

static void save(int kind, std::vector<uint8_t>& out) {
  out.clear();
  if (kind == 3)
    GBA_StateSave(out);
  else
    GB_StateSave(out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup(), GBA_SetSaveFilePath("/nonexistent/brindlecast-fuzz/rom.sav"), true);
  (void)ready;
  if (size < 1) return 0;
  const int kind = data[0] % FUZZ_STATE_KINDS;
  srand(1);
  Fuzz_StateMachineLoad(kind);
  Fuzz_StateMachineFrame(kind);

  std::vector<uint8_t> before, after;
  save(kind, before);
  std::string error;
  int loaded = kind == 3 ? GBA_StateLoad(data + 1, size - 1, error) : GB_StateLoad(data + 1, size - 1, error);
  if (!loaded) {
    save(kind, after);
    if (after != before) Fuzz_Fail("a refused state changed the machine");
    if (error.empty()) Fuzz_Fail("a refused state without a reason");
  } else {
    static uint32_t present[PRESENT_PIXELS];
    static uint8_t sound[735 * 4];
    for (int frame = 0; frame < FRAMES; frame++) {
      Fuzz_StateMachineFrame(kind);
      if (kind == 3) {
        GBA_ConvertScreen(present);
        GBA_SoundFillBuffer(sound, sizeof sound);
      } else {
        GB_ConvertScreen(present);
        GB_SoundFillBuffer(sound, sizeof sound);
      }
    }
    save(kind, after);
  }
  Fuzz_StateMachineClose(kind);
  return 0;
}
