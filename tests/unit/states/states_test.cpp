// Save states, slots, undo and rewind on running machines: a GB program of a few bytes
// (a tone and a scrolling background) built here, and a GBA test ROM from the tree.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gb/gb.h"
#include "gba/gba.h"
#include "shell/common.h"
#include "shell/config.h"
#include "shell/rewind.h"
#include "shell/rom.h"
#include "shell/savestate.h"
#include "shell/statesections.h"
#include "tests/unit/shell/shell_test_util.h"

namespace {

const uint8_t kLogo[48] = {0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83,
                           0x00, 0x0C, 0x00, 0x0D, 0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E,
                           0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99, 0xBB, 0xBB, 0x67, 0x63,
                           0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E};

// An MBC1 cartridge with 8 KB of battery RAM: sound channel 2 on, then every frame SCX
// and a byte of cartridge RAM count up.
std::string gb_rom(const char* title) {
  std::vector<uint8_t> rom(0x8000, 0);
  const uint8_t entry[] = {0x00, 0xC3, 0x50, 0x01};  // NOP; JP 0x0150
  memcpy(&rom[0x100], entry, sizeof entry);
  memcpy(&rom[0x104], kLogo, sizeof kLogo);
  memcpy(&rom[0x134], title, strlen(title));
  rom[0x147] = 0x03;  // MBC1 + RAM + battery
  rom[0x149] = 0x02;  // 8 KB
  const uint8_t program[] = {
      0x3E, 0x0A, 0xEA, 0x00, 0x00,  // LD A,0x0A; LD (0x0000),A: RAM on
      0x3E, 0x80, 0xE0, 0x26,        // NR52 on
      0x3E, 0x77, 0xE0, 0x24,        // NR50
      0x3E, 0xFF, 0xE0, 0x25,        // NR51
      0x3E, 0x80, 0xE0, 0x16,        // NR21 duty 2
      0x3E, 0xF0, 0xE0, 0x17,        // NR22 volume 15
      0x3E, 0x00, 0xE0, 0x18,        // NR23
      0x3E, 0x86, 0xE0, 0x19,        // NR24 trigger
      // loop: wait for line 144, SCX += 1, RAM byte += 1, wait for it to pass
      0xF0, 0x44, 0xFE, 0x90, 0x20, 0xFA,  // LDH A,(LY); CP 144; JR NZ
      0xF0, 0x43, 0x3C, 0xE0, 0x43,        // SCX++
      0x21, 0x00, 0xA0, 0x34,              // LD HL,0xA000; INC (HL)
      0xF0, 0x44, 0xFE, 0x90, 0x28, 0xFA,  // wait while LY == 144
      0x18, 0xE9,                          // JR loop
  };
  memcpy(&rom[0x150], program, sizeof program);
  uint8_t x = 0;
  for (int i = 0x134; i <= 0x14C; i++) x = (uint8_t)(x - rom[i] - 1);
  rom[0x14D] = x;
  return std::string(rom.begin(), rom.end());
}

class StatesTest : public ::testing::Test {
 protected:
  ScratchDir dir;

  void SetUp() override {
    Config_SetDefaults();
    Config.load_boot_rom = 0;
    Config.hardware_type = HW_AUTO;
    Config_SetProgramDirectory(dir.path);
    Rewind_Configure(REWIND_DEFAULT_BUDGET_BYTES, REWIND_DEFAULT_INTERVAL_FRAMES);
  }
  void TearDown() override {
    Rom_Close(0);
    Config.hardware_type = HW_AUTO;
  }

  std::string write_gb(const char* name, const char* title = "STATETEST") {
    WriteFile(dir / name, gb_rom(title));
    return dir / name;
  }
  std::string gba_path() { return std::string(BRINDLECAST_GBA_TESTROMS) + "/arm/arm.gba"; }
  std::string copy_gba(const char* name) {
    std::filesystem::copy_file(gba_path(), dir / name, std::filesystem::copy_options::overwrite_existing);
    return dir / name;
  }

  static void run_frames(int n, bool rewind = false) {
    for (int i = 0; i < n; i++) {
      if (SystemMode == SYSTEM_GB) {
        while (!GB_FrameDone) GB_CPUStep();
        GB_FrameDone = 0;
      } else {
        GBA_RunClocks(GBA_CLOCKS_PER_FRAME);
      }
      if (rewind) Rewind_FrameDone();
    }
  }
  static std::vector<uint8_t> capture() {
    std::vector<uint8_t> s;
    State_Capture(s);
    return s;
  }
};

// Saved at frame N, then M more frames; loaded, then the same M frames: the whole
// machine (every section: memory, devices, pictures, the sound not yet played) ends
// the same. Also the undo of the load.
TEST_F(StatesTest, RoundTripGivesTheSameMachineAsRunningOn) {
  for (const std::string& rom : {write_gb("t.gb"), copy_gba("t.gba")}) {
    SCOPED_TRACE(rom);
    ASSERT_EQ(Rom_Load(rom.c_str()), 1);
    run_frames(40);
    std::string message;
    ASSERT_EQ(State_SaveFile((dir / "s.state").c_str(), message), 1) << message;
    run_frames(25);
    const std::vector<uint8_t> uninterrupted = capture();
    const std::vector<uint8_t> before_load = uninterrupted;
    ASSERT_EQ(State_LoadFile((dir / "s.state").c_str(), message), 1) << message;
    EXPECT_NE(capture(), uninterrupted);
    run_frames(25);
    EXPECT_EQ(capture(), uninterrupted);

    ASSERT_EQ(State_LoadFile((dir / "s.state").c_str(), message), 1) << message;
    EXPECT_EQ(State_CanUndo(), 1);
    ASSERT_EQ(State_UndoLoad(message), 1) << message;
    EXPECT_EQ(message, "State load undone");
    EXPECT_EQ(capture(), before_load);
    EXPECT_EQ(State_UndoLoad(message), 0) << "undo works once";
    Rom_Close(0);
  }
}

// Finds a section of the stream inside a state file image; returns its data offset.
size_t find_section(const std::vector<uint8_t>& file, const char (&tag)[5], uint32_t* length) {
  *length = 0;
  // Header: magic, version, machine, hardware, checksum, flags, title, time, thumbnail size.
  size_t at = 8 + 4 * 5 + 16 + 8 + 8;
  at += 4 + State_Get32(&file[at]);
  at += 4;  // sections length
  while (at + 12 <= file.size() - 4) {
    uint32_t id = State_Get32(&file[at]), len = State_Get32(&file[at + 8]);
    if (id == StateId(tag)) {
      *length = len;
      return at + 12;
    }
    at += 12 + len;
  }
  return 0;
}
void fix_crc(std::vector<uint8_t>& f) {
  uint32_t crc = (uint32_t)crc32(0L, f.data(), (uInt)(f.size() - 4));
  for (int i = 0; i < 4; i++) f[f.size() - 4 + i] = (uint8_t)(crc >> (8 * i));
}

// Every damaged or foreign state is refused with its reason, and the running game is
// left exactly as it was.
TEST_F(StatesTest, DamagedAndForeignStatesAreRefusedAndChangeNothing) {
  const std::string gb = write_gb("a.gb"), other_gb = write_gb("b.gb", "OTHERGAME"), gba = copy_gba("c.gba");
  ASSERT_EQ(Rom_Load(gb.c_str()), 1);
  run_frames(30);
  std::vector<uint8_t> good;
  ASSERT_EQ(State_Encode(good), 1);
  ASSERT_EQ(Rom_Load(other_gb.c_str()), 1);
  std::vector<uint8_t> other_game;
  ASSERT_EQ(State_Encode(other_game), 1);
  ASSERT_EQ(Rom_Load(gba.c_str()), 1);
  run_frames(3);
  std::vector<uint8_t> gba_state;
  ASSERT_EQ(State_Encode(gba_state), 1);
  Config.hardware_type = HW_GBC;
  ASSERT_EQ(Rom_Load(gb.c_str()), 1);
  std::vector<uint8_t> gbc_state;
  ASSERT_EQ(State_Encode(gbc_state), 1);
  Config.hardware_type = HW_AUTO;

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* reason;
  };
  const Case cases[] = {
      {"not a state", [](std::vector<uint8_t>& f) { f.assign(200, 'x'); }, "not a Brindlecast save state"},
      {"a flipped byte", [](std::vector<uint8_t>& f) { f[f.size() / 2] ^= 0x40; }, "checksum is wrong"},
      {"cut short", [](std::vector<uint8_t>& f) { f.resize(f.size() * 2 / 3); }, "cut short"},
      {"cut in the header", [](std::vector<uint8_t>& f) { f.resize(30); }, "cut short"},
      {"a newer format",
       [](std::vector<uint8_t>& f) {
         f[8] = 2;
         fix_crc(f);
       },
       "another version of Brindlecast (state format 2"},
      {"a record of another layout",
       [](std::vector<uint8_t>& f) {
         uint32_t length = 0;
         size_t at = find_section(f, "LCD ", &length);
         f[at - 4] = (uint8_t)(length - 4);  // as if the record had lost a field
         fix_crc(f);
       },
       "another version of Brindlecast and can't be read here (section LCD)"},
      {"a line beyond the screen's",
       [](std::vector<uint8_t>& f) {
         uint32_t length = 0;
         size_t at = find_section(f, "LCD ", &length);
         // GB_LCDState: mode, clock counter, line, ...
         f[at + 8] = 0xF4;
         f[at + 9] = 0x01;
         fix_crc(f);
       },
       "values don't fit this game"},
      {"another game", [&](std::vector<uint8_t>& f) { f = other_game; }, "another game (OTHERGAME)"},
      {"the other machine", [&](std::vector<uint8_t>& f) { f = gba_state; }, "Game Boy Advance game"},
      {"other hardware", [&](std::vector<uint8_t>& f) { f = gbc_state; },
       "other hardware (Game Boy Color); the game runs on Game Boy now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Rom_Load(gb.c_str()), 1);
    run_frames(12);
    const std::vector<uint8_t> before = capture();
    std::vector<uint8_t> file = good;
    c.change(file);
    WriteFile(dir / "bad.state", std::string(file.begin(), file.end()));
    std::string message;
    EXPECT_EQ(State_LoadFile((dir / "bad.state").c_str(), message), 0);
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(capture(), before);
    EXPECT_EQ(State_CanUndo(), 0);
  }
}

// Sections the reader doesn't know are skipped; a missing one leaves that device as at
// power-on while the others load.
TEST_F(StatesTest, UnknownSectionsAreSkippedAndMissingOnesStartFromPowerOn) {
  ASSERT_EQ(Rom_Load(write_gb("t.gb").c_str()), 1);
  run_frames(20);
  std::vector<uint8_t> saved = capture();
  std::vector<uint8_t> with_extra = saved;
  State_Put32(with_extra, StateId("ZZZZ"));
  State_Put32(with_extra, 1);
  State_Put32(with_extra, 3);
  with_extra.insert(with_extra.end(), {1, 2, 3});
  run_frames(5);
  std::string error;
  ASSERT_EQ(State_Restore(with_extra.data(), with_extra.size(), error), 1) << error;
  EXPECT_EQ(capture(), saved);

  // Without the sound unit's section: the rest comes back, the sound starts afresh.
  std::vector<uint8_t> without_sound;
  size_t at = 0;
  while (at < saved.size()) {
    uint32_t id = State_Get32(&saved[at]), len = State_Get32(&saved[at + 8]);
    if (id != StateId("SND ")) without_sound.insert(without_sound.end(), saved.begin() + at, saved.begin() + at + 12 + len);
    at += 12 + len;
  }
  ASSERT_LT(without_sound.size(), saved.size());
  run_frames(5);
  ASSERT_EQ(State_Restore(without_sound.data(), without_sound.size(), error), 1) << error;
  std::vector<uint8_t> now = capture();
  EXPECT_NE(now, saved);
  EXPECT_EQ(now.size(), saved.size());
}

// Slots: files beside the ROM, their messages, their time and thumbnail.
TEST_F(StatesTest, SlotsLiveBesideTheRomWithTimeAndThumbnail) {
  const std::string rom = write_gb("game.gb");
  ASSERT_EQ(Rom_Load(rom.c_str()), 1);
  run_frames(30);
  EXPECT_EQ(State_SlotPath(3), dir / "game.ss3");
  std::string message;
  ASSERT_EQ(State_SaveSlot(3, message), 1);
  EXPECT_EQ(message, "State 3 saved");
  EXPECT_TRUE(std::filesystem::exists(dir / "game.ss3"));
  EXPECT_FALSE(std::filesystem::exists(dir / "game.ss3.tmp"));

  StateSlotInfo info;
  ASSERT_EQ(State_ReadSlotInfo(3, info), 1);
  EXPECT_LE(std::llabs((long long)(info.saved_time - (int64_t)time(nullptr))), 5);
  EXPECT_EQ(info.width, 80);
  EXPECT_EQ(info.height, 72);
  EXPECT_EQ(info.thumbnail.size(), 80u * 72u * 4u);
  EXPECT_EQ(State_ReadSlotInfo(4, info), 0);

  EXPECT_EQ(State_LoadSlot(5, message), 0);
  EXPECT_EQ(message, "State 5 is empty.");
  ASSERT_EQ(State_LoadSlot(3, message), 1);
  EXPECT_EQ(message, "State 3 loaded");
  WriteFile(dir / "game.ss6", "junk");
  EXPECT_EQ(State_LoadSlot(6, message), 0);
  EXPECT_EQ(message, "State 6 not loaded: This file is not a Brindlecast save state.");
}

// Rewind goes back snapshot by snapshot to exactly the machine of that moment, and
// keeps within its budget by dropping the oldest.
TEST_F(StatesTest, RewindReturnsToEarlierSnapshotsWithinItsBudget) {
  for (const std::string& rom : {write_gb("t.gb"), copy_gba("t.gba")}) {
    SCOPED_TRACE(rom);
    ASSERT_EQ(Rom_Load(rom.c_str()), 1);
    Rewind_Configure(REWIND_DEFAULT_BUDGET_BYTES, 4);
    run_frames(40, true);
    const std::vector<uint8_t> at40 = capture();  // just snapshotted (40 = 10 x 4)
    run_frames(22, true);                          // snapshots at 44 ... 60, then 2 frames
    EXPECT_EQ(Rewind_Stats().snapshots, 14u);
    for (int step = 0; step < 6; step++) ASSERT_EQ(Rewind_StepBack(), 1);  // 60 56 52 48 44 40
    EXPECT_EQ(capture(), at40);
    // The game goes on from there, and the history with it.
    run_frames(8, true);
    EXPECT_EQ(Rewind_Stats().snapshots, 11u);
    while (Rewind_StepBack()) {
    }
    EXPECT_EQ(Rewind_Stats().snapshots, 0u);

    const size_t one = capture().size();
    Rewind_Configure(one * 3, 1);
    run_frames(50, true);
    RewindStats s = Rewind_Stats();
    EXPECT_LE(s.bytes, one * 3);
    EXPECT_GT(s.snapshots, 1u);
    Rom_Close(0);
    EXPECT_EQ(Rewind_StepBack(), 0);
  }
}

}  // namespace
