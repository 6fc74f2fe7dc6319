// The System Status report: facts about the host (operating system, memory,
// processors, power, the process, the graphics renderer) as "name = value" lines in
// sections, ending with "END OF REPORT".
#pragma once
#include <cstddef>
#include <string>

struct GLStrings {
  std::string renderer, version, vendor, extensions;
};

struct SystemStatusInput {
  GLStrings gl;
  std::string video_driver;  // SDL's, empty when unknown
  std::string audio_driver;
};

enum { SYSTEM_STATUS_CAPACITY = 40000 };

// Built fresh on every call; never longer than SYSTEM_STATUS_CAPACITY characters.
std::string SystemStatus_Report(const SystemStatusInput& input);
// The power section's battery wording for a power-supply status text.
const char* SystemStatus_BatteryFlag(bool has_battery, const std::string& status);
// "hh:mm:ss" for a number of seconds.
std::string SystemStatus_Duration(unsigned long long seconds);
