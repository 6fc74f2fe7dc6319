// brindlecast-headless: loads a ROM with Rom_Load and runs it without a window, as
// fast as it goes, for tests, automation and benchmarks. It reaches the machines only
// through gb/gb.h, gba/gba.h and the shell.
//
// Runs are deterministic: the built-in default settings are used unless --ini names
// a settings file, and the save files beside the ROM are only written with --save.
#include <strings.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "gb/debug.h"
#include "gb/gb.h"
#include "gba/debug.h"
#include "gba/gba.h"
#include "shell/audio.h"
#include "shell/common.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/files.h"
#include "shell/png.h"
#include "shell/rewind.h"
#include "shell/rom.h"
#include "shell/savestate.h"
#include "tools/headless/wav.h"

static const char usage_text[] =
    "usage: brindlecast-headless ROM [options]\n"
    "  --frames N              run N frames (default: 0, or 18000 with a stop condition)\n"
    "  --until-serial TEXT     stop once the GB serial output contains TEXT (\\xNN = byte, \\\\ = \\)\n"
    "  --until-idle            stop once the GBA CPU branches to itself (checked each frame;\n"
    "                          two more frames then complete the picture)\n"
    "  --until-breakpoint      stop once the GB CPU executes ld b,b (opcode 40, the software\n"
    "                          breakpoint test programs end with)\n"
    "  --serial-out FILE       write the GB serial output to FILE\n"
    "  --keys FRAME:BUTTONS,...  hold buttons from that frame on, e.g. 60:A,120:,180:Start+Down\n"
    "                          (A B Select Start Up Down Left Right L R; empty = none)\n"
    "  --hardware TYPE         GB model: Auto GB GBP SGB SGB2 GBC GBA\n"
    "  --bios DIR              folder of the boot ROMs and gba_bios.bin (default: bios/\n"
    "                          beside this program, or in ~/.config/brindlecast for an\n"
    "                          installed copy)\n"
    "  --ini FILE              read the settings from FILE (default: built-in defaults)\n"
    "  --png OUT.png           write the final picture\n"
    "  --wav OUT.wav           write the sound as a sound card would have played it\n"
    "                          (22050 Hz stereo 16-bit, paced by emulated time)\n"
    "  --print-regs            print the registers at the end: GB a f b c d e h l sp pc on\n"
    "                          one line, GBA r0-r15 and cpsr\n"
    "  --dump ADDRESS:COUNT    print COUNT bytes of the bus from the hexadecimal ADDRESS at\n"
    "                          the end, 16 a line, read without side effects\n"
    "  --disasm ADDRESS:COUNT  print COUNT disassembled lines from the hexadecimal\n"
    "                          ADDRESS at the end, as the disassembly window shows them\n"
    "  --save                  write the cartridge's save files at the end\n"
    "  --load-state FILE       load a save state before the first frame (a refused state\n"
    "                          is reported, the game runs from power-on, status 1)\n"
    "  --save-state FILE       write a save state after the last frame\n"
    "  --rewind                keep the rewind history while running (to measure its cost)\n"
    "  --bench                 print frames=N seconds=S fps=F for the emulation loop, and\n"
    "                          at the end max_rss_kb=K, the process's peak memory\n"
    "  --quiet                 print neither the console text nor the serial output\n"
    "  --help, --version       print this text or the version and exit\n"
    "exit status: 0 stop condition met (or the frames ran), 1 not met or an output\n"
    "failed, 2 bad arguments or a ROM that does not load\n";

enum { DEFAULT_STOP_FRAMES = 18000 };  // five emulated minutes

// The machines' clock rates and the GB frame, for the WAV recorder's emulated time.
enum { CLOCK_HZ_GBA = 16777216, CLOCK_HZ_GB = 4194304, FRAME_CLOCKS_GB = 70224 };

struct KeyChange {
  long frame;
  uint8_t gb;    // Input_KeyState bits (1 = pressed)
  uint16_t gba;  // KEYINPUT bits (1 = pressed; inverted when written)
};

struct Options {
  std::string rom;
  long frames = -1;  // -1: not given
  bool until_serial = false;
  std::string serial_text;
  bool until_idle = false;
  bool until_breakpoint = false;
  std::string serial_out;
  std::vector<KeyChange> keys;
  int hardware = -2;  // -2: keep the setting
  std::string bios;
  std::string ini;
  std::string png;
  std::string wav;
  bool print_regs = false;
  bool disasm = false;
  uint32_t disasm_address = 0;
  long disasm_count = 0;
  bool dump = false;
  uint32_t dump_address = 0;
  long dump_count = 0;
  bool save = false;
  std::string load_state;
  std::string save_state;
  bool rewind = false;
  bool bench = false;
  bool quiet = false;
};

// ---- Argument parsing: one table row per option -------------------------------------

static bool parse_frames(Options& o, const char* v) {
  char* end;
  long n = strtol(v, &end, 10);
  if (*v == '\0' || *end != '\0' || n < 0) return false;
  o.frames = n;
  return true;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\xNN" is a raw byte and "\\" a backslash; anything else stands for itself.
static bool parse_until_serial(Options& o, const char* v) {
  std::string text;
  for (size_t i = 0; v[i]; i++) {
    if (v[i] == '\\' && v[i + 1] == '\\') {
      text += '\\';
      i++;
    } else if (v[i] == '\\' && v[i + 1] == 'x') {
      int high = v[i + 2] ? hex_value(v[i + 2]) : -1;
      int low = high >= 0 && v[i + 3] ? hex_value(v[i + 3]) : -1;
      if (low < 0) return false;
      text += (char)(high * 16 + low);
      i += 3;
    } else {
      text += v[i];
    }
  }
  if (text.empty()) return false;
  o.until_serial = true;
  o.serial_text = text;
  return true;
}

struct ButtonName {
  const char* name;
  uint8_t gb;
  uint16_t gba;
};
static const ButtonName button_names[] = {
    {"A", GB_KEY_A, 1 << 0},
    {"B", GB_KEY_B, 1 << 1},
    {"Select", GB_KEY_SELECT, 1 << 2},
    {"Start", GB_KEY_START, 1 << 3},
    {"Right", GB_KEY_RIGHT, 1 << 4},
    {"Left", GB_KEY_LEFT, 1 << 5},
    {"Up", GB_KEY_UP, 1 << 6},
    {"Down", GB_KEY_DOWN, 1 << 7},
    {"R", 0, 1 << 8},
    {"L", 0, 1 << 9},
};

// "60:A,120:,180:Start+Down": from frame 60 A is held, from 120 nothing, ...
static bool parse_keys(Options& o, const char* v) {
  std::string list = v;
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    std::string entry = list.substr(at, comma - at);
    size_t colon = entry.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    KeyChange change = {0, 0, 0};
    std::string frame = entry.substr(0, colon);
    char* end;
    change.frame = strtol(frame.c_str(), &end, 10);
    if (*end != '\0' || change.frame < 0) return false;
    std::string buttons = entry.substr(colon + 1);
    size_t b = 0;
    while (b < buttons.size()) {
      size_t plus = buttons.find('+', b);
      if (plus == std::string::npos) plus = buttons.size();
      std::string name = buttons.substr(b, plus - b);
      const ButtonName* found = nullptr;
      for (const ButtonName& button : button_names)
        if (strcasecmp(button.name, name.c_str()) == 0) found = &button;
      if (!found) return false;
      change.gb |= found->gb;
      change.gba |= found->gba;
      b = plus + 1;
    }
    // Later entries for a frame replace earlier ones; keep the list in frame order.
    size_t i = 0;
    while (i < o.keys.size() && o.keys[i].frame <= change.frame) i++;
    o.keys.insert(o.keys.begin() + (long)i, change);
    at = comma + 1;
  }
  return true;
}

static bool parse_hardware(Options& o, const char* v) {
  static const char* const names[] = {"Auto", "GB", "GBP", "SGB", "SGB2", "GBC", "GBA"};
  for (int i = 0; i < 7; i++)
    if (strcasecmp(v, names[i]) == 0) {
      o.hardware = i - 1;  // HW_AUTO = -1, then HW_GB ...
      return true;
    }
  return false;
}

static bool parse_string(std::string& out, const char* v) {
  if (!*v) return false;
  out = v;
  return true;
}
static bool parse_serial_out(Options& o, const char* v) { return parse_string(o.serial_out, v); }
static bool parse_bios(Options& o, const char* v) { return parse_string(o.bios, v); }
static bool parse_png(Options& o, const char* v) { return parse_string(o.png, v); }
static bool parse_wav(Options& o, const char* v) { return parse_string(o.wav, v); }
static bool parse_load_state(Options& o, const char* v) { return parse_string(o.load_state, v); }
static bool parse_save_state(Options& o, const char* v) { return parse_string(o.save_state, v); }
static bool parse_ini(Options& o, const char* v) {
  std::error_code error;
  // An explicit settings file that isn't there is a mistake, not "use the defaults".
  return std::filesystem::is_regular_file(v, error) && parse_string(o.ini, v);
}
// "ADDRESS:COUNT": a hexadecimal address (0x allowed) and a decimal count of at most
// `most`.
static bool parse_address_count(const char* v, long most, uint32_t* address_out, long* count_out) {
  const char* colon = strchr(v, ':');
  if (!colon || colon == v) return false;
  std::string address(v, colon);
  if (address.size() > 2 && address[0] == '0' && (address[1] == 'x' || address[1] == 'X'))
    address.erase(0, 2);
  if (address.empty() || address.size() > 8) return false;
  uint32_t a = 0;
  for (char c : address) {
    int digit = hex_value(c);
    if (digit < 0) return false;
    a = a * 16 + (uint32_t)digit;
  }
  char* end;
  long count = strtol(colon + 1, &end, 10);
  if (colon[1] == '\0' || *end != '\0' || count <= 0 || count > most) return false;
  *address_out = a;
  *count_out = count;
  return true;
}
static bool parse_disasm(Options& o, const char* v) {
  return o.disasm = parse_address_count(v, 100000, &o.disasm_address, &o.disasm_count);
}
// The GBA's bus is 4 GB wide; the GB's 64 KB is read with the address wrapping.
static bool parse_dump(Options& o, const char* v) {
  return o.dump = parse_address_count(v, 0x1000000, &o.dump_address, &o.dump_count);
}
static bool set_until_idle(Options& o, const char*) { return o.until_idle = true; }
static bool set_until_breakpoint(Options& o, const char*) { return o.until_breakpoint = true; }
static bool set_print_regs(Options& o, const char*) { return o.print_regs = true; }
static bool set_save(Options& o, const char*) { return o.save = true; }
static bool set_bench(Options& o, const char*) { return o.bench = true; }
static bool set_rewind(Options& o, const char*) { return o.rewind = true; }
static bool set_quiet(Options& o, const char*) { return o.quiet = true; }

struct OptionRow {
  const char* name;
  bool takes_value;
  bool (*apply)(Options& o, const char* value);
};
static const OptionRow option_table[] = {
    {"--frames", true, parse_frames},
    {"--until-serial", true, parse_until_serial},
    {"--until-idle", false, set_until_idle},
    {"--until-breakpoint", false, set_until_breakpoint},
    {"--serial-out", true, parse_serial_out},
    {"--keys", true, parse_keys},
    {"--hardware", true, parse_hardware},
    {"--bios", true, parse_bios},
    {"--ini", true, parse_ini},
    {"--png", true, parse_png},
    {"--wav", true, parse_wav},
    {"--print-regs", false, set_print_regs},
    {"--disasm", true, parse_disasm},
    {"--dump", true, parse_dump},
    {"--save", false, set_save},
    {"--load-state", true, parse_load_state},
    {"--save-state", true, parse_save_state},
    {"--rewind", false, set_rewind},
    {"--bench", false, set_bench},
    {"--quiet", false, set_quiet},
};

static bool bad_argument(const char* what, const char* arg) {
  fprintf(stderr, "brindlecast-headless: %s: %s\n%s", what, arg, usage_text);
  return false;
}

static bool parse_arguments(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (strncmp(arg, "--", 2) != 0) {
      if (!o.rom.empty()) return bad_argument("more than one ROM", arg);
      if (!*arg) return bad_argument("empty ROM path", arg);
      o.rom = arg;
      continue;
    }
    const OptionRow* row = nullptr;
    for (const OptionRow& r : option_table)
      if (strcmp(r.name, arg) == 0) row = &r;
    if (!row) return bad_argument("unknown option", arg);
    const char* value = "";
    if (row->takes_value) {
      if (i + 1 >= argc) return bad_argument("missing value for", arg);
      value = argv[++i];
    }
    if (!row->apply(o, value)) return bad_argument("bad value for", arg);
  }
  if (o.rom.empty()) return bad_argument("no ROM given", "");
  return true;
}

// ---- Serial output -----------------------------------------------------------------

static std::string serial_output;
static const Options* serial_options;
static bool serial_text_seen;

static void on_serial_byte(uint8_t byte) {
  serial_output += (char)byte;
  if (!serial_options->quiet) {
    fputc(byte, stdout);
    fflush(stdout);
  }
  const std::string& text = serial_options->serial_text;
  if (serial_options->until_serial && !serial_text_seen && serial_output.size() >= text.size() &&
      serial_output.compare(serial_output.size() - text.size(), text.size(), text) == 0) {
    serial_text_seen = true;
    GB_FrameDone = 1;  // nothing runs past the text
  }
}

// ---- Outputs: set up after the load, written at the end ------------------------------

// Before the first frame; false stops the run (status 1).
static WavRecorder wav_recorder;

// The WAV recorder's place in the device's buffer and the stream's queue go into the
// states this runner writes, so a run from a loaded state records what the
// uninterrupted run went on to record.
static void save_host_section(std::vector<uint8_t>& out) {
  for (uint64_t v : {wav_recorder.owed, wav_recorder.owed_rate})
    for (int i = 0; i < 8; i++) out.push_back((uint8_t)(v >> (8 * i)));
  if (Sound_IsOpen()) Sound_StreamSave(out);
}
static int load_host_section(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  uint64_t v[2] = {0, 0};
  for (int n = 0; n < 2; n++)
    for (int i = 0; i < 8; i++) v[n] |= (uint64_t)data[8 * n + i] << (8 * i);
  if (!Sound_IsOpen() || !Sound_StreamLoad(data + 16, size - 16)) return 0;
  wav_recorder.owed = v[0];
  wav_recorder.owed_rate = v[1];
  return 1;
}

static bool outputs_begin(const Options& o) {
  serial_options = &o;
  GB_SerialMonitor = on_serial_byte;
  if (!o.wav.empty()) {
    if (!Sound_Open(Sound_Fill, Config.sound_buffer_lenght)) {
      fprintf(stderr, "brindlecast-headless: couldn't open the audio stream\n");
      return false;
    }
    Wav_RecordBegin(wav_recorder);
  }
  return true;
}

// After every frame: the device plays what a frame's worth of emulated time holds.
static void outputs_frame(const Options& o) {
  if (o.wav.empty()) return;
  if (SystemMode == SYSTEM_GBA)
    Wav_RecordAdvance(wav_recorder, GBA_CLOCKS_PER_FRAME, CLOCK_HZ_GBA);
  else
    Wav_RecordAdvance(wav_recorder, FRAME_CLOCKS_GB, CLOCK_HZ_GB);
}

static bool write_file(const std::string& path, const std::string& data) {
  FILE* f = fopen(path.c_str(), "wb");
  bool ok = f && fwrite(data.data(), 1, data.size(), f) == data.size();
  if (f) ok = fclose(f) == 0 && ok;
  if (!ok) fprintf(stderr, "brindlecast-headless: couldn't write %s\n", path.c_str());
  return ok;
}

static bool write_png(const std::string& path) {
  static uint32_t present[PRESENT_PIXELS];
  int width, height;
  if (SystemMode == SYSTEM_GBA) {
    GBA_ConvertScreen(present);
    width = GBA_SCREEN_WIDTH;
    height = GBA_SCREEN_HEIGHT;
  } else {
    GB_ConvertScreen(present);
    width = GB_SGBMode ? 256 : 160;
    height = GB_SGBMode ? 224 : 144;
  }
  return Screenshot_SavePNG(path.c_str(), width, height, (const uint8_t*)present) == 1;
}

static void print_registers() {
  if (SystemMode == SYSTEM_GB) {
    GB_DebugCPU cpu;
    GB_DebugGetCPU(&cpu);
    printf("a=%02X f=%02X b=%02X c=%02X d=%02X e=%02X h=%02X l=%02X sp=%04X pc=%04X\n", cpu.af >> 8,
           cpu.af & 0xFF, cpu.bc >> 8, cpu.bc & 0xFF, cpu.de >> 8, cpu.de & 0xFF, cpu.hl >> 8, cpu.hl & 0xFF,
           cpu.sp, cpu.pc);
    return;
  }
  if (SystemMode != SYSTEM_GBA) return;
  for (int n = 0; n < 16; n++) printf("r%d=%08X\n", n, GBA_GetRegister(n));
  printf("cpsr=%08X\n", GBA_GetCPSR());
}

// The GB window's "%04X:%s" lines, or the GBA window's ARM or Thumb lines by the CPU's
// current state. Memory is read without side effects.
static void print_disassembly(const Options& o) {
  if (SystemMode == SYSTEM_GB) {
    uint16_t a = (uint16_t)o.disasm_address;
    for (long i = 0; i < o.disasm_count; i++) {
      int length = 1;
      const char* text = GB_DisassembleLine(a, &length);
      printf("%04X:%s\n", a, text);
      a = (uint16_t)(a + length);
    }
  } else if (SystemMode == SYSTEM_GBA) {
    GBA_DebugCPU cpu;
    GBA_DebugGetCPU(&cpu);
    char text[GBA_DISASM_TEXT_SIZE];
    uint32_t a = o.disasm_address;
    for (long i = 0; i < o.disasm_count; i++) {
      if (cpu.ThumbState) {
        uint16_t op = GBA_MemPeek16(a);
        GBA_ThumbDisassemble(op, a, text, sizeof text);
        printf("%08X:%04X %s\n", a, op, text);
        a += 2;
      } else {
        uint32_t op = GBA_MemPeek32(a);
        GBA_ARMDisassemble(op, a, text, sizeof text);
        printf("%08X:%08X %s\n", a, op, text);
        a += 4;
      }
    }
  }
}

// "AAAA: XX XX ..." lines of 16 bytes (8-digit addresses on the GBA), read through the
// debugger's peek so nothing the program could see changes.
static void print_dump(const Options& o) {
  if (SystemMode != SYSTEM_GB && SystemMode != SYSTEM_GBA) return;
  const bool gb = SystemMode == SYSTEM_GB;
  for (long i = 0; i < o.dump_count; i++) {
    uint32_t a = o.dump_address + (uint32_t)i;
    if (gb) a &= 0xFFFF;
    if (i % 16 == 0) printf(gb ? "%04X:" : "%08X:", a);
    printf(" %02X", gb ? GB_MemPeek8((uint16_t)a) : GBA_MemPeek8(a));
    if (i % 16 == 15 || i + 1 == o.dump_count) putchar('\n');
  }
}

static bool outputs_end(const Options& o) {
  GB_SerialMonitor = nullptr;
  bool ok = true;
  if (!o.serial_out.empty()) ok = write_file(o.serial_out, serial_output) && ok;
  if (!o.png.empty()) ok = write_png(o.png) && ok;
  if (o.print_regs) print_registers();
  if (o.disasm) print_disassembly(o);
  if (o.dump) print_dump(o);
  if (!o.wav.empty()) {
    Wav_RecordFinish(wav_recorder);
    Sound_Close();
    const std::vector<int16_t>& pcm = wav_recorder.samples;
    if (!Wav_Save(o.wav.c_str(), pcm.data(), pcm.size() / 2, SOUND_RATE_HZ)) {
      fprintf(stderr, "brindlecast-headless: couldn't write %s\n", o.wav.c_str());
      ok = false;
    }
  }
  return ok;
}

// ---- Running -----------------------------------------------------------------------

static bool stop_condition_met(const Options& o) {
  if (o.until_serial && serial_text_seen) return true;
  if (o.until_idle && SystemMode == SYSTEM_GBA && GBA_IdleLoopReached()) return true;
  if (o.until_breakpoint && SystemMode == SYSTEM_GB && GB_BreakpointHit) return true;
  return false;
}

static void run_gb_frame(uint8_t buttons, const Options& o) {
  Input_KeyState[0] = buttons;
  // A serial stop (on_serial_byte) or a breakpoint ends the frame at once, so nothing
  // runs past it.
  if (o.until_breakpoint)
    while (!GB_FrameDone && !GB_BreakpointHit) GB_CPUStep();
  else
    GB_CPURunFrame();
  GB_FrameDone = 0;
  FrameSkip_Advance(&FrameSkip_CounterGB);
}

static void run_gba_frame(uint16_t buttons) {
  GBA_SetKeyInput((uint16_t)(0x3FF & ~buttons));
  GBA_KeypadCheck();
  GBA_RunFrame();
  FrameSkip_Advance(&FrameSkip_CounterGBA);
}

static double seconds_now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(usage_text, stdout);
    return 0;
  }
  if (argc == 2 && !strcmp(argv[1], "--version")) {
    printf("brindlecast-headless %s\n", BRINDLECAST_VERSION);
    return 0;
  }
  Options o;
  if (!parse_arguments(argc, argv, o)) return 2;

  Config_ChooseDirectories(File_ExecutableDirectory());
  Config_SetDefaults();
  if (!o.ini.empty()) Config_Read(o.ini.c_str());
  if (o.hardware != -2) Config.hardware_type = o.hardware;
  if (!o.bios.empty()) BiosDirectory = o.bios;

  if (!Rom_Load(o.rom.c_str())) return 2;
  if (!o.quiet) {
    fputs(Console_Text(), stdout);
    fflush(stdout);
  }

  // Every frame is drawn unless a settings file asks for a fixed skip.
  int skip = Config.frameskip == FRAMESKIP_AUTO ? 0 : Config.frameskip;
  FrameSkip_Set(&FrameSkip_CounterGB, skip);
  FrameSkip_Set(&FrameSkip_CounterGBA, skip);

  State_HostSave = save_host_section;
  State_HostLoad = load_host_section;
  bool ok = outputs_begin(o);
  // After the audio stream opened (which empties the sample ring the state refills). A
  // refused state leaves the game as it was: it runs on, and the status says so.
  bool state_refused = false;
  if (!o.load_state.empty()) {
    std::string message;
    if (!State_LoadFile(o.load_state.c_str(), message)) {
      fprintf(stderr, "brindlecast-headless: state not loaded: %s\n", message.c_str());
      state_refused = true;
    }
  }
  const bool has_stop = o.until_serial || o.until_idle || o.until_breakpoint;
  const long frames = o.frames >= 0 ? o.frames : has_stop ? DEFAULT_STOP_FRAMES : 0;
  bool met = stop_condition_met(o);
  long done = 0;
  size_t next_key = 0;
  KeyChange held = {0, 0, 0};
  double start = seconds_now();
  while (ok && !met && done < frames) {
    while (next_key < o.keys.size() && o.keys[next_key].frame <= done) held = o.keys[next_key++];
    if (SystemMode == SYSTEM_GBA)
      run_gba_frame(held.gba);
    else
      run_gb_frame(held.gb, o);
    outputs_frame(o);
    if (o.rewind) Rewind_FrameDone();
    done++;
    met = stop_condition_met(o);
  }
  // The CPU idles from here on. What it drew in this frame may show only from the next
  // frame's lines on: two more frames complete the picture.
  if (met && o.until_idle && SystemMode == SYSTEM_GBA)
    for (int settle = 0; settle < 2; settle++) {
      run_gba_frame(held.gba);
      outputs_frame(o);
    }
  double seconds = seconds_now() - start;
  if (SystemMode == SYSTEM_GB) Input_KeyState[0] = 0;

  // Keep the report lines apart from serial text that didn't end its line.
  if (!o.quiet && !serial_output.empty() && serial_output.back() != '\n') putchar('\n');
  if (o.bench)
    printf("frames=%ld seconds=%.3f fps=%.1f\n", done, seconds, seconds > 0 ? (double)done / seconds : 0.0);
  if (o.rewind && !o.quiet) {
    RewindStats r = Rewind_Stats();
    printf("rewind: %zu snapshots, %.1f s, %.1f MB\n", r.snapshots, r.seconds, (double)r.bytes / (1024.0 * 1024.0));
  }
  // Before the outputs: the WAV's last pull must not take the sound the state still holds.
  if (!o.save_state.empty()) {
    std::string message;
    if (!State_SaveFile(o.save_state.c_str(), message)) {
      fprintf(stderr, "brindlecast-headless: %s\n", message.c_str());
      ok = false;
    }
  }
  ok = outputs_end(o) && ok;
  // A save that could not be written is an output that could not be written.
  if (!Rom_Close(o.save ? 1 : 0)) {
    fprintf(stderr, "error: the save files could not be written\n");
    ok = false;
  }

  // Last, so that it covers the outputs and the save files too.
  if (o.bench) {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) == 0) printf("max_rss_kb=%ld\n", usage.ru_maxrss);
  }

  if (!ok || state_refused) return 1;
  if (has_stop) return met ? 0 : 1;
  return 0;
}
