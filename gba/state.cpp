// GBA save states: the machine as a table of sections. Records and memory go whole,
// by address and size, so a field added to a record comes along by itself (and a
// state of another layout is refused by its length); the devices that keep their
// record inside their own file hand it over through a save/load pair. Nothing of the
// running machine changes before every section has been checked.
#include <zlib.h>

#include <cstddef>
#include <cstring>

#include "gba/backup.h"
#include "gba/cartridge.h"
#include "gba/cpu.h"
#include "gba/cpu_alu.h"
#include "gba/dma.h"
#include "gba/gba.h"
#include "gba/lcd.h"
#include "gba/memory.h"
#include "gba/objects.h"
#include "gba/runloop.h"
#include "gba/sio.h"
#include "gba/sound.h"
#include "gba/timers.h"
#include "shell/statesections.h"

// The sound not yet played, so a loaded state goes on sounding exactly as it would have:
// the count, then the pairs, in a section of one size whatever the count (rewind
// compares snapshots byte by byte).
static void save_sample_ring(std::vector<uint8_t>& out) {
  static uint8_t pairs[SAMPLE_RING_PAIRS * 4];
  int n = 0;
  SampleRing_SaveBuffered(GBA_SampleRing, pairs, &n);
  memset(pairs + (size_t)n * 4, 0, sizeof pairs - (size_t)n * 4);
  State_Put32(out, (uint32_t)n);
  State_PutBytes(out, pairs, sizeof pairs);
}
static int load_sample_ring(const uint8_t* data, size_t size, int apply) {
  if (size != 4 + SAMPLE_RING_PAIRS * 4) return 0;
  const uint32_t n = State_Get32(data);
  if (n > SAMPLE_RING_PAIRS) return 0;
  return apply ? SampleRing_LoadBuffered(GBA_SampleRing, data + 4, (size_t)n * 4) : 1;
}

#define GBA_RECORD(tag, version, object) \
  { StateId(tag), version, (void*)&(object), sizeof(object), nullptr, nullptr }
#define GBA_FUNCTIONS(tag, version, save, load) \
  { StateId(tag), version, nullptr, 0, save, load }

enum {
  ROW_CPU,
  ROW_HALT,
  ROW_DMA,
  ROW_LCD_PHASE,
  ROW_SOUND,
  ROW_WINDOWS,
  ROW_MOSAIC,
  ROW_FRAMES,
  ROW_PREFETCH
};

static const StateSection gba_sections[] = {
    GBA_RECORD("CPU ", 1, GBA_CPUState),
    GBA_RECORD("HALT", 1, GBA_HaltState),
    GBA_RECORD("DMA ", 1, GBA_DMAChannels),
    GBA_RECORD("LCDP", 1, GBA_LCDPhase),
    GBA_RECORD("SND ", 4, GBA_Sound),    // 3: outputs unrounded; 4: the filter as one leaky sum
    GBA_RECORD("WIN ", 1, GBA_Windows),  // decoded when the registers were written
    GBA_RECORD("MOSA", 1, GBA_Mosaic),
    GBA_RECORD("FBUF", 1, GBA_FrameBuffers),
    GBA_RECORD("PREF", 1, GBA_Prefetch),
    GBA_RECORD("EWRM", 1, GBA_EWRAM),
    GBA_RECORD("IWRM", 1, GBA_IWRAM),
    GBA_RECORD("IO  ", 1, GBA_IO),
    GBA_RECORD("PAL ", 1, GBA_Palette),
    GBA_RECORD("VRAM", 1, GBA_VRAM),
    GBA_RECORD("OAM ", 1, GBA_OAM),
    GBA_RECORD("WSTN", 1, GBA_WaitStatesN),
    GBA_RECORD("WSTS", 1, GBA_WaitStatesS),
    GBA_RECORD("BUSW", 1, GBA_Bus16),
    GBA_RECORD("BIOP", 1, GBA_BiosLastOpcode),
    GBA_RECORD("EXIT", 1, GBA_CPUExitRequest),
    GBA_RECORD("IDLE", 1, GBA_CPUIdleLoop),
    GBA_RECORD("SEQF", 1, GBA_SequentialFetch),
    GBA_RECORD("DMAA", 1, GBA_DMAActive),
    GBA_RECORD("DMAO", 1, GBA_DMAOverrun),
    GBA_RECORD("LINE", 1, GBA_LCDLineEvent),
    GBA_RECORD("CARY", 1, GBA_ClockCarry),
    GBA_RECORD("NEXT", 1, GBA_NextEventClocks),
    GBA_RECORD("EFCT", 1, GBA_MemEffects),
    GBA_RECORD("PREN", 1, GBA_PrefetchEnabled),
    GBA_RECORD("PAKB", 1, GBA_GamePakBusUsed),
    GBA_FUNCTIONS("LCD ", 1, GBA_LCDStateSave, GBA_LCDStateLoad),
    GBA_FUNCTIONS("TIMR", 1, GBA_TimersStateSave, GBA_TimersStateLoad),
    GBA_FUNCTIONS("BKUP", 1, GBA_BackupStateSave, GBA_BackupStateLoad),
    GBA_FUNCTIONS("MCTL", 1, GBA_MemoryControlStateSave, GBA_MemoryControlStateLoad),
    GBA_FUNCTIONS("SIO ", 1, GBA_SIOStateSave, GBA_SIOStateLoad),
    GBA_FUNCTIONS("RING", 1, save_sample_ring, load_sample_ring),
};
static constexpr size_t GBA_SECTION_COUNT = sizeof gba_sections / sizeof gba_sections[0];

// The fields that index memory or tables; anything else a game could have set itself.
static bool records_fit(const StateIncoming& in) {
  const GBA_CPURegisters cpu = in.record(ROW_CPU, GBA_CPUState);
  if (!State_InRange(cpu.ModeIndex, GBA_MODEINDEX_USER, GBA_MODEINDEX_SYSTEM) ||
      !State_InRange(cpu.ThumbState, 0, 1))
    return false;
  if (!State_InRange(in.record(ROW_HALT, GBA_HaltState), GBA_HALT_RUNNING, GBA_HALT_STOPPED)) return false;
  const int phase = in.record(ROW_LCD_PHASE, GBA_LCDPhase);
  if (!State_InRange(phase, GBA_LCD_PHASE_DRAW, GBA_LCD_PHASE_VHBLANK)) return false;

  GBA_DMAChannel dma[4];
  memcpy(dma, GBA_DMAChannels, sizeof dma);
  if (in.data[ROW_DMA]) memcpy(dma, in.data[ROW_DMA], sizeof dma);
  for (const GBA_DMAChannel& c : dma)
    if (!State_InRange(c.timing, GBA_DMA_TIMING_IMMEDIATE, GBA_DMA_TIMING_SPECIAL)) return false;

  const GBA_SoundState s = in.record(ROW_SOUND, GBA_Sound);
  if (!GB_PsgValid(s.psg) || s.psg.time_shift != 2 || !SoundSynth_Valid(s.synth, GBA_SOUND_CLOCK_HZ))
    return false;
  if (!State_InRange(s.psg_ratio, 0, 3) || !State_InRange(s.clock_carry, 0, 3)) return false;
  for (const GBA_SoundFifo& f : s.fifo)
    if (!State_InRange(f.read_pos, 0, GBA_FIFO_BYTES - 1) ||
        !State_InRange(f.write_pos, 0, GBA_FIFO_BYTES - 1) || !State_InRange(f.count, 0, GBA_FIFO_BYTES) ||
        !State_InRange(f.timer, 0, 1))
      return false;

  const GBA_WindowBounds w = in.record(ROW_WINDOWS, GBA_Windows);
  for (int i = 0; i < 2; i++)
    if (!State_InRange(w.left[i], 0, 240) || !State_InRange(w.right[i], 0, 240) ||
        !State_InRange(w.top[i], 0, 160) || !State_InRange(w.bottom[i], 0, 160))
      return false;
  const GBA_MosaicSizes m = in.record(ROW_MOSAIC, GBA_Mosaic);
  if (!State_InRange(m.bg_width, 1, 16) || !State_InRange(m.bg_height, 1, 16) ||
      !State_InRange(m.obj_width, 1, 16) || !State_InRange(m.obj_height, 1, 16))
    return false;
  const GBA_PrefetchBuffer prefetch = in.record(ROW_PREFETCH, GBA_Prefetch);
  if (!State_InRange(prefetch.count, 0, GBA_PREFETCH_HALFWORDS) || prefetch.progress < 0) return false;
  int drawing = GBA_FrameBuffers.drawing;  // the pictures themselves can't be wrong
  if (in.data[ROW_FRAMES])
    memcpy(&drawing, in.data[ROW_FRAMES] + offsetof(GBA_FrameBufferSet, drawing), sizeof drawing);
  if (!State_InRange(drawing, 0, 1)) return false;
  return true;
}

void GBA_StateSave(std::vector<uint8_t>& out) { StateSections_Write(gba_sections, GBA_SECTION_COUNT, out); }

int GBA_StateUpdate(std::vector<uint8_t>& state, std::vector<uint8_t>& runs) {
  return StateSections_Update(gba_sections, GBA_SECTION_COUNT, state, runs);
}

int GBA_StateLoad(const uint8_t* data, size_t size, std::string& error) {
  if (!StateSections_Load(gba_sections, GBA_SECTION_COUNT, data, size, records_fit, GBA_Reset, error))
    return 0;
  GBA_SelectRenderer();   // by DISPCNT's mode
  GBA_OAMChanged = true;  // the per-line object lists are gathered from the loaded OAM
  return 1;
}

void GBA_StateIdentity(uint32_t* rom_checksum, std::string* title) {
  *rom_checksum = GBA_ROM ? (uint32_t)crc32(0L, GBA_ROM, (uInt)GBA_RomSize) : 0;
  title->clear();
  for (int i = 0; GBA_ROM && i < 12 && (size_t)(0xA0 + i) < GBA_RomSize; i++) {
    char c = (char)GBA_ROM[0xA0 + i];
    if (!c) break;
    *title += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
}

int GBA_StateBiosPresent() { return GBA_BiosPresent ? 1 : 0; }
