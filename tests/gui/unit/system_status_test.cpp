// The System Status report: section order, "name = value" lines, the end marker and
// the size limit.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontend/sysinfo.h"

namespace {

// Builds reports from fixed driver and OpenGL strings and checks their text, so those lines can be
// compared exactly. Each test makes its own input here and may change it before asking for the
// report. The layout tests search the whole text or split it into lines, while the wording test
// calls the small formatting functions directly.
SystemStatusInput sample_input() {
  SystemStatusInput in;
  in.gl = {"llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Compatibility Profile) Mesa 22.3.6", "Mesa",
           "GL_ARB_multisample GL_EXT_abgr"};
  in.video_driver = "x11";
  in.audio_driver = "disk";
  return in;
}

// Blank lines stay as empty strings, which the name-and-value test needs to find where sections
// begin. The final newline adds no extra entry.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}

TEST(SystemStatus, SectionsInOrderEndingTheReport) {
  std::string report = SystemStatus_Report(sample_input());
  const char* sections[] = {"OPERATING SYSTEM\n", "MEMORY\n", "SYSTEM\n", "POWER\n", "OTHER...\n", "OPENGL\n",
                            "END OF REPORT\n"};
  size_t at = 0;
  for (const char* s : sections) {
    size_t found = report.find(s, at);
    ASSERT_NE(found, std::string::npos) << s;
    // Searching onward from the last hit enforces the order. It also keeps "SYSTEM\n" from
    // matching the tail of "OPERATING SYSTEM\n", which lies before MEMORY.
    at = found + 1;
  }
  // 14 is the length of the marker with its newline, so nothing may follow it.
  EXPECT_EQ(report.substr(report.size() - 14), "END OF REPORT\n");
  EXPECT_NE(report.find("GL_RENDERER   = llvmpipe (LLVM 15.0.6, 256 bits)\n"), std::string::npos);
  EXPECT_NE(report.find("GL_EXTENSIONS = GL_ARB_multisample GL_EXT_abgr\n"), std::string::npos);
  EXPECT_NE(report.find("Video Driver      = x11\n"), std::string::npos);
  EXPECT_NE(report.find("System Name        = Linux\n"), std::string::npos);
}

TEST(SystemStatus, EveryLineIsANameAndAValue) {
  std::vector<std::string> lines = lines_of(SystemStatus_Report(sample_input()));
  // The first line after a blank one is taken as a title and needs no " = ". The end marker passes
  // the same way, so a blank line must come before it.
  bool section_start = true;
  for (const std::string& line : lines) {
    if (line.empty()) {
      section_start = true;
      continue;
    }
    if (section_start) {  // the section's title
      section_start = false;
      continue;
    }
    size_t eq = line.find(" = ");
    ASSERT_NE(eq, std::string::npos) << line;
    EXPECT_GT(eq, 0u) << line;
  }
}

TEST(SystemStatus, NeverLongerThanItsBuffer) {
  SystemStatusInput in = sample_input();
  in.gl.extensions = std::string(100000, 'X');
  std::string report = SystemStatus_Report(in);
  EXPECT_LE(report.size(), (size_t)SYSTEM_STATUS_CAPACITY);
  // However long the extensions are, the end marker must survive.
  EXPECT_EQ(report.substr(report.size() - 14), "END OF REPORT\n");
}

TEST(SystemStatus, PowerWording) {
  EXPECT_STREQ(SystemStatus_BatteryFlag(false, ""), "No battery");
  EXPECT_STREQ(SystemStatus_BatteryFlag(true, "Charging"), "Charging");
  EXPECT_STREQ(SystemStatus_BatteryFlag(true, "Discharging"), "Discharging");
  EXPECT_STREQ(SystemStatus_BatteryFlag(true, "Full"), "Full");
  EXPECT_STREQ(SystemStatus_BatteryFlag(true, "whatever"), "Unknown status");
  EXPECT_EQ(SystemStatus_Duration(0), "00:00:00");
  EXPECT_EQ(SystemStatus_Duration(3 * 3600 + 25 * 60 + 7), "03:25:07");
  // Hours have at least two digits and do not wrap into days: 360000 seconds is 100 hours.
  EXPECT_EQ(SystemStatus_Duration(100 * 3600), "100:00:00");
}

}  // namespace
