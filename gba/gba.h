// The Game Boy Advance machine as the shell, the front end and the debugger see it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Life cycle. GBA_RomLoad copies what it needs from the images.
void GBA_SetBiosPresent(int present);
void GBA_SetSaveFilePath(const std::string& path);
int GBA_RomLoad(const uint8_t* bios, size_t bios_size, const uint8_t* rom, size_t rom_size);
// 0 when no cartridge was loaded; *saved (when given) is 0 when the save file could not be written.
int GBA_RomClose(int save, int* saved = nullptr);
void GBA_Reset();

// Running one frame: the shell writes KEYINPUT (active low, 10 bits), then calls
// GBA_KeypadCheck and GBA_RunFrame.
enum { GBA_CLOCKS_PER_FRAME = 280896, GBA_SCREEN_WIDTH = 240, GBA_SCREEN_HEIGHT = 160 };
void GBA_SetKeyInput(uint16_t keyinput);
void GBA_KeypadCheck();
bool GBA_RunClocks(int32_t clocks);  // true when at least one step was not a DMA step
// Runs to the start of the next V-blank (VCOUNT reaching 160), where a frame ends and
// its picture is the finished one. The first frame after power-on is 160 lines long.
void GBA_RunFrame();

// Converts the last finished frame into `present` as packed 240 x 160 RGBA rows.
void GBA_ConvertScreen(uint32_t* present);

// Sound: the sample ring drained by the audio stream.
void GBA_SoundResetBuffer();
void GBA_SoundFillBuffer(uint8_t* buffer, int bytes);

// For the headless runner and tests: the visible registers of the current mode, and
// whether the CPU has executed a branch to itself (the way test ROMs end) since the
// last load or reset.
uint32_t GBA_GetRegister(int n);  // r0-r15
uint32_t GBA_GetCPSR();
int GBA_IdleLoopReached();

// Save states (gba/state.cpp): the whole machine as tagged sections. The load checks
// everything first and leaves the running machine untouched when it returns 0 (with
// the reason in `error`).
void GBA_StateSave(std::vector<uint8_t>& out);
int GBA_StateLoad(const uint8_t* data, size_t size, std::string& error);
// Rewind: the sections written over an earlier snapshot, the replaced bytes kept in
// `runs` (shell/statesections.h); 0 when the layout differs.
int GBA_StateUpdate(std::vector<uint8_t>& state, std::vector<uint8_t>& runs);
// The running ROM's CRC-32 and title, which a state must match.
void GBA_StateIdentity(uint32_t* rom_checksum, std::string* title);
// 1 when the BIOS file runs instead of the built-in BIOS functions (a state needs the same).
int GBA_StateBiosPresent();
