// Save state files and slots. A file holds a header (magic, format version, machine,
// hardware, the ROM's checksum and title, the time, a thumbnail PNG), the running
// machine's sections (gb/state.cpp, gba/state.cpp) and a checksum over all of it. A
// state that doesn't belong to the running game, or is damaged, is refused before
// anything of the game changes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum { STATE_SLOTS = 10, STATE_FORMAT_VERSION = 1 };

// "<ROM path without extension>.ss<slot>", beside the battery save; "" without a ROM.
std::string State_SlotPath(int slot);

// Each returns 1 on success; `message` is set either way ("State 3 saved", or why not).
int State_SaveFile(const char* path, std::string& message);
int State_LoadFile(const char* path, std::string& message);
int State_SaveSlot(int slot, std::string& message);
int State_LoadSlot(int slot, std::string& message);
// Puts back the machine as it was before the last state load, once.
int State_UndoLoad(std::string& message);
int State_CanUndo();
// Forgets the undo copy (the ROM was closed, loaded or reset).
void State_ForgetUndo();

// A slot as the menus show it: when it was saved and its picture (RGBA rows).
struct StateSlotInfo {
  int used;
  int64_t saved_time;  // seconds since 1970
  int width, height;
  std::vector<uint8_t> thumbnail;
};
int State_ReadSlotInfo(int slot, StateSlotInfo& info);

// A program may keep a section of its own in the states it writes (the headless
// runner: its sound device's queue, so a loaded state's WAV goes on exactly). Loaded
// after the machine; other programs skip it like any unknown section.
extern void (*State_HostSave)(std::vector<uint8_t>& out);
extern int (*State_HostLoad)(const uint8_t* data, size_t size);

// The machine's sections alone, in memory (rewind and the undo copy).
void State_Capture(std::vector<uint8_t>& out);
int State_Restore(const uint8_t* data, size_t size, std::string& error);
// The sections written over an earlier capture, the bytes they replaced kept in `runs`;
// 0 when the layout differs (then capture afresh).
int State_CaptureOver(std::vector<uint8_t>& state, std::vector<uint8_t>& runs);

// The whole file image for the running machine, and its check and load (for tests
// and the fuzz target).
int State_Encode(std::vector<uint8_t>& out);
int State_Decode(const uint8_t* data, size_t size, std::string& message);
