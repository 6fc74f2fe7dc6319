// The Game Boy machine as the shell, the front end and the debugger see it. Device
// internals live in the per-device headers of gb/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Mode flags chosen by the cartridge loader from the hardware type.
extern int GB_HardwareType;  // HW_GB .. HW_GBA (never HW_AUTO)
extern int GB_SGBMode;       // picture is 256 x 224 with the SGB border
extern int GB_GBCMode;

// Life cycle.
int GB_RomLoad(const char* path);  // reads the ROM, its saves, powers on; 1 on success
// The same for a ROM already in memory (malloc'ed; the machine owns it from here, or
// frees it on failure), with the saves at save_base_path + ".sav" / ".rtc".
int GB_RomLoadImage(uint8_t* image, size_t size, const std::string& save_base_path);
int GB_RomClose(int save);         // save = 1 writes the battery RAM and clock files; 0 when one failed
void GB_Init();
void GB_End();
void GB_Reset();
int Cartridge_Load(uint8_t* image, size_t size);  // takes ownership of image on success

// What the loader found in the header (rewritten by every load).
struct GB_CartridgeInfoRecord {
  char title[17];           // header 0x134-0x143 (12 characters with a new licensee code)
  int configured_hardware;  // the hardware_type setting at load time (HW_AUTO allowed)
  int hardware;             // the effective GB_HardwareType
  int mbc;                  // controller kind (GB_MBCKind of gb/mbc.h)
  int battery;              // keeps a battery RAM file
  int rtc;                  // has the MBC3 clock (and its file)
  int mmm01_startup;        // MMM01: the menu is mapped, the game not yet chosen
  int rom_banks;            // 16 KB banks
  int ram_banks;            // 8 KB banks
  uint8_t cartridge_type;   // header byte 0x147
};
extern GB_CartridgeInfoRecord GB_CartridgeInfo;

// Running: the frame loop calls GB_CPUStep until GB_FrameDone is set, then clears it.
// A frame ends where V-blank begins (LY reaching 144; with the LCD off, by time).
// GB_CPURunFrame is that loop with the step inlined.
void GB_CPUStep();
void GB_CPURunFrame();
extern int GB_FrameDone;
// Set when the CPU executes ld b,b (opcode 0x40), the software breakpoint that test
// programs run when they are done; cleared at power-on.
extern int GB_BreakpointHit;

// Picture: two 256 x 224 BGR555 frame buffers; the LCD draws into one while the
// other holds the last finished frame.
enum { GB_FRAMEBUFFER_WIDTH = 256, GB_FRAMEBUFFER_HEIGHT = 224 };
extern uint16_t GB_FrameBuffers[2][GB_FRAMEBUFFER_WIDTH * GB_FRAMEBUFFER_HEIGHT];
extern int GB_DrawBufferIndex;  // the buffer being drawn; 1 - it is the finished one
// Converts the finished frame (with blur and colour correction when enabled) into
// `present` as packed rows of 160 (256 in SGB mode) RGBA pixels.
void GB_ConvertScreen(uint32_t* present);

extern int GB_Rumble;  // rumble motor on (MBC5 with rumble)
void GB_RTCTick();     // once a second: the cartridge clock
// Once per frame for MBC7 cartridges: the tilt keys held (numeric keypad 8, 2, 4, 6).
void GB_MBC7UpdateTilt(int up, int down, int left, int right);

// Sound: the sample ring drained by the audio stream.
void GB_SoundResetBuffer();
void GB_SoundFillBuffer(uint8_t* buffer, int bytes);

// The device on the link port for a serial_device setting (the configuration dialog).
void GB_SerialSetDevice(int device);

// Every byte sent on the link port with the internal clock, for the headless runner
// (test ROMs print there). nullptr when nobody listens.
extern void (*GB_SerialMonitor)(uint8_t byte);

// Save states (gb/state.cpp): the whole machine as tagged sections. The load checks
// everything first and leaves the running machine untouched when it returns 0 (with
// the reason in `error`).
void GB_StateSave(std::vector<uint8_t>& out);
int GB_StateLoad(const uint8_t* data, size_t size, std::string& error);
// Rewind: the sections written over an earlier snapshot, the replaced bytes kept in
// `runs` (shell/statesections.h); 0 when the layout differs.
int GB_StateUpdate(std::vector<uint8_t>& state, std::vector<uint8_t>& runs);
// The running ROM's CRC-32 and title, which a state must match.
void GB_StateIdentity(uint32_t* rom_checksum, std::string* title);
