/*
 * Collects facts about the host from uname, sysconf, /proc, /sys and the caller's input and
 * formats them as one text report. SystemStatus_Report runs the section functions in a fixed
 * order, and all of them write into one shared Report that holds the text and enforces its limit.
 * The sections on memory, processors and the process parse their "Key: value" files into a map
 * first and then pick fields with field_number or field_text. A source that cannot be read does
 * not stop the report: its values come out as zero, empty or a word such as "Unknown".
 */
#include "frontend/sysinfo.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Appends stop at the report's capacity.
struct Report {
  std::string text;
  // Formats one line of at most 1023 characters; anything longer is cut, so text of unbounded
  // length goes through append instead. In the attribute, the implicit this counts as argument 1,
  // which makes the format argument 2.
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    append(line);
  }
  void append(const std::string& s) {
    // This test also keeps the subtraction below from wrapping. With 39990 characters held, only
    // the first 10 of s are taken.
    if (text.size() >= SYSTEM_STATUS_CAPACITY) return;
    text.append(s, 0, SYSTEM_STATUS_CAPACITY - text.size());
  }
};

// A file that is missing or unreadable gives an empty string, the same as an empty first line.
std::string read_first_line(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  if (f) std::getline(f, line);
  return line;
}

// "Key: value" files (/proc/meminfo, /proc/cpuinfo, /proc/self/status): first occurrence.
std::map<std::string, std::string> read_fields(const char* path) {
  // A file that cannot be opened leaves the map empty, so later lookups fall back to their
  // defaults.
  std::map<std::string, std::string> fields;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    // Only the first colon splits the line, so a value may contain colons itself. /proc/cpuinfo
    // pads its keys with tabs before the colon, hence the trimming of the key.
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    size_t start = line.find_first_not_of(" \t", colon + 1);
    std::string value = start == std::string::npos ? "" : line.substr(start);
    // emplace leaves an existing key alone. In /proc/cpuinfo, where the keys repeat for each
    // processor, this keeps the first processor's values.
    fields.emplace(key, value);
  }
  return fields;
}

// Parsing stops at the first non-digit, so "16384 kB" gives 16384. A missing key gives 0, which
// callers cannot tell from a real zero.
unsigned long long field_number(const std::map<std::string, std::string>& fields, const char* key) {
  auto it = fields.find(key);
  return it == fields.end() ? 0 : strtoull(it->second.c_str(), nullptr, 10);
}

// A key that is present with an empty value counts as missing too.
std::string field_text(const std::map<std::string, std::string>& fields, const char* key,
                       const char* missing = "Unknown") {
  auto it = fields.find(key);
  return it == fields.end() || it->second.empty() ? missing : it->second;
}

// Rounds down, and gives 0 for an empty whole instead of dividing by zero: 3000000 of 8000000 is
// 37.
unsigned percent(unsigned long long part, unsigned long long whole) {
  return whole ? (unsigned)(part * 100 / whole) : 0;
}

std::string os_release_name() {
  std::ifstream f("/etc/os-release");
  std::string line;
  while (std::getline(f, line)) {
    // rfind with position 0 tests only the start of the line; 12 is the length of "PRETTY_NAME=".
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      std::string v = line.substr(12);
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return v;
    }
  }
  return "Unknown";
}

void operating_system(Report& r) {
  struct utsname u;
  // Zeroing makes the fields empty strings, so the %s prints below still have terminated text when
  // uname fails.
  if (uname(&u) != 0) memset(&u, 0, sizeof(u));
  r.add("OPERATING SYSTEM\n");
  r.add("System Name        = %s\n", u.sysname);
  r.add("Release            = %s\n", u.release);
  r.add("Version            = %s\n", u.version);
  r.add("Machine            = %s\n", u.machine);
  r.add("Distribution       = %s\n", os_release_name().c_str());
  r.add("\n");
}

void memory(Report& r) {
  auto m = read_fields("/proc/meminfo");
  // kB in the file; MB in the report.
  unsigned long long total = field_number(m, "MemTotal"), avail = field_number(m, "MemAvailable");
  unsigned long long swap_total = field_number(m, "SwapTotal"), swap_free = field_number(m, "SwapFree");
  unsigned long long commit_limit = field_number(m, "CommitLimit");
  unsigned long long committed = field_number(m, "Committed_AS");
  // Committed memory can exceed the limit when the kernel overcommits; the unsigned difference
  // would then wrap to a huge number, so it is held at 0.
  unsigned long long commit_free = commit_limit > committed ? commit_limit - committed : 0;
  r.add("MEMORY\n");
  // Load is the complement of the rounded-down free share: 37% free gives 63%. An unknown total
  // prints 0 rather than 100.
  r.add("Memory Load = %u%%\n", total ? 100 - percent(avail, total) : 0);
  r.add("Physical    = %llu/%llu MB (%u%% free)\n", avail >> 10, total >> 10, percent(avail, total));
  r.add("Swap        = %llu/%llu MB (%u%% free)\n", swap_free >> 10, swap_total >> 10,
        percent(swap_free, swap_total));
  r.add("Commit      = %llu/%llu MB (%u%% free)\n", commit_free >> 10, commit_limit >> 10,
        percent(commit_free, commit_limit));
  r.add("\n");
}

void processors(Report& r) {
  struct utsname u;
  if (uname(&u) != 0) memset(&u, 0, sizeof(u));
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned long long mask = 0;
  int active = 0;
  // Process id 0 means the calling thread. The count covers the whole set, while the mask holds
  // CPUs 0 to 63 only; if the call fails, both stay 0.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    active = CPU_COUNT(&set);
    for (int i = 0; i < 64; i++)
      if (CPU_ISSET(i, &set)) mask |= 1ull << i;
  }
  std::string binary;
  // Goes from the highest bit down and skips zeros until the first 1 has been written, so mask 13
  // gives "1101". A mask of 0 writes nothing and is replaced by "0" below.
  for (int i = 63; i >= 0; i--)
    if (mask >> i & 1 || !binary.empty()) binary += (mask >> i & 1) ? '1' : '0';
  if (binary.empty()) binary = "0";
  auto cpu = read_fields("/proc/cpuinfo");
  std::string revision = "family " + field_text(cpu, "cpu family", "?") + ", model " +
                         field_text(cpu, "model", "?") + ", stepping " + field_text(cpu, "stepping", "?");
  r.add("SYSTEM\n");
  r.add("Page Size              = %ld B\n", sysconf(_SC_PAGESIZE));
  // This counts the processors online in the system; the next line counts those this thread may
  // run on, which can be fewer.
  r.add("Number of Processors   = %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
  r.add("Usable Processors      = %d\n", active);
  r.add("Active Processor Mask  = %sb (%llu)\n", binary.c_str(), mask);
  r.add("Processor Architecture = %s\n", u.machine);
  r.add("Processor Type         = %s\n", field_text(cpu, "model name").c_str());
  r.add("Processor Revision     = %s\n", revision.c_str());
  r.add("\n");
}

void power(Report& r) {
  const std::string base = "/sys/class/power_supply/";
  std::string ac = "Unknown", battery_status;
  bool has_battery = false, has_ac = false;
  // -1 marks a capacity that was never read, since 0 is a valid charge.
  int capacity = -1;
  unsigned long long seconds_left = 0;
  bool time_known = false;
  if (DIR* dir = opendir(base.c_str())) {
    while (dirent* d = readdir(dir)) {
      if (d->d_name[0] == '.') continue;
      std::string p = base + d->d_name + "/";
      std::string type = read_first_line(p + "type");
      // Only the first mains supply and the first battery found are reported, in the order readdir
      // returns them.
      if (type == "Mains" && !has_ac) {
        has_ac = true;
        ac = read_first_line(p + "online") == "1" ? "Connected" : "Disconnected";
      } else if (type == "Battery" && !has_battery) {
        has_battery = true;
        battery_status = read_first_line(p + "status");
        std::string c = read_first_line(p + "capacity");
        if (!c.empty()) capacity = atoi(c.c_str());
        unsigned long long energy = strtoull(read_first_line(p + "energy_now").c_str(), nullptr, 10);
        unsigned long long rate = strtoull(read_first_line(p + "power_now").c_str(), nullptr, 10);
        // Some batteries report charge and current instead of energy and power. Both values are
        // replaced together, because the quotient is in hours only when the units match.
        if (!energy || !rate) {
          energy = strtoull(read_first_line(p + "charge_now").c_str(), nullptr, 10);
          rate = strtoull(read_first_line(p + "current_now").c_str(), nullptr, 10);
        }
        if (energy && rate && battery_status == "Discharging") {
          // Hours times 3600: 30000000 µWh at 15000000 µW gives 7200 seconds, printed as 02:00:00.
          // The estimate is made only while discharging, as the rate says nothing about the time
          // left otherwise.
          seconds_left = energy * 3600 / rate;
          time_known = true;
        }
      }
    }
    closedir(dir);
  }
  r.add("POWER\n");
  r.add("AC Line Status         = %s\n", ac.c_str());
  r.add("Battery Flag           = %s\n", SystemStatus_BatteryFlag(has_battery, battery_status));
  if (capacity >= 0)
    r.add("Battery Life Percent   = %d%%\n", capacity);
  else
    r.add("Battery Life Percent   = Unknown\n");
  if (time_known)
    r.add("Battery Life Time      = %s (%llu)\n", SystemStatus_Duration(seconds_left).c_str(), seconds_left);
  else
    r.add("Battery Life Time      = Unknown\n");
  r.add("\n");
}

void process(Report& r, const SystemStatusInput& in) {
  auto status = read_fields("/proc/self/status");
  // The kernel gives the tracing process's id here, 0 when there is none; an unreadable status
  // file therefore also reads as not traced.
  bool traced = field_number(status, "TracerPid") != 0;
  r.add("OTHER...\n");
  r.add("Process ID        = 0x%08X\n", (unsigned)getpid());
  r.add("Debugger Present  = %s\n", traced ? "TRUE" : "FALSE");
  r.add("Video Driver      = %s\n", in.video_driver.empty() ? "Unknown" : in.video_driver.c_str());
  r.add("Audio Driver      = %s\n", in.audio_driver.empty() ? "None" : in.audio_driver.c_str());
  r.add("\n");
}

// Uses append, not add: the extension list can be far longer than add's line buffer.
void opengl(Report& r, const GLStrings& gl) {
  r.append("OPENGL\n");
  r.append("GL_RENDERER   = " + gl.renderer + "\n");
  r.append("GL_VERSION    = " + gl.version + "\n");
  r.append("GL_VENDOR     = " + gl.vendor + "\n");
  r.append("GL_EXTENSIONS = " + gl.extensions + "\n");
  r.append("\n");
}

}  // namespace

// The match is exact and case-sensitive; an empty or other status gives "Unknown status". The
// results are string literals, so callers need not free or copy them.
const char* SystemStatus_BatteryFlag(bool has_battery, const std::string& status) {
  if (!has_battery) return "No battery";
  if (status == "Charging") return "Charging";
  if (status == "Discharging") return "Discharging";
  if (status == "Full") return "Full";
  if (status == "Not charging") return "Not charging";
  return "Unknown status";
}

// 3725 gives "01:02:05". Hours are not wrapped into days and widen past two digits: 360000 gives
// "100:00:00".
std::string SystemStatus_Duration(unsigned long long seconds) {
  char text[48];
  snprintf(text, sizeof(text), "%02llu:%02llu:%02llu", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::string SystemStatus_Report(const SystemStatusInput& input) {
  Report r;
  operating_system(r);
  memory(r);
  processors(r);
  power(r);
  process(r, input);
  opengl(r, input.gl);
  // The end marker always fits: the sections before it give way.
  const std::string end = "END OF REPORT\n";
  // The marker is 14 characters long, so the sections are cut to 39986 and the whole stays within
  // 40000.
  if (r.text.size() > SYSTEM_STATUS_CAPACITY - end.size()) r.text.resize(SYSTEM_STATUS_CAPACITY - end.size());
  r.text += end;
  return r.text;
}
