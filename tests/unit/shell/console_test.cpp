// Console text limits and the gating of debug and error boxes (the headless platform
// writes every box to stderr as "[caption] text").
#include "shell/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/config.h"

namespace {

TEST(Console, PrintsAppendWithoutSeparator) {
  Console_Clear();
  Console_Print("Game title: %s\n", "CPU_INSTRS");
  Console_Print("%d%s", 42, "!");
  EXPECT_STREQ(Console_Text(), "Game title: CPU_INSTRS\n42!");
  Console_Clear();
  EXPECT_STREQ(Console_Text(), "");
}

// A header's title bytes go into the text as they are; the report must stay ASCII
// with its line breaks, so a byte of 0x80 and up can't join the next one.
TEST(Console, BytesThatAreNotPrintableAsciiShowAsDots) {
  Console_Clear();
  Console_Print("Game title: %s\n", "AB\x80\x01\xff\x7f""C\tD");
  Console_Print("Next line\r\n");
  EXPECT_STREQ(Console_Text(), "Game title: AB....C\tD\nNext line\r\n");
  Console_Clear();
}

TEST(Console, TextIsCutAtItsLimits) {
  Console_Clear();
  // One print is cut to its 1024-byte temporary (1023 characters).
  std::string long_line(3000, 'x');
  Console_Print("%s", long_line.c_str());
  EXPECT_EQ(strlen(Console_Text()), (size_t)CONSOLE_LINE_CAPACITY - 1);
  // The console keeps at most 5000 characters; what comes later is dropped.
  for (int i = 0; i < 10; i++) Console_Print("%s", long_line.c_str());
  Console_Print("tail");
  std::string text = Console_Text();
  EXPECT_EQ(text.size(), (size_t)CONSOLE_CAPACITY);
  EXPECT_EQ(text.find_first_not_of('x'), std::string::npos);
  Console_Clear();
}

TEST(Console, ShowUsesTheConsoleCaption) {
  Console_Clear();
  Console_Print("line");
  testing::internal::CaptureStderr();
  Console_Show();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Console] line\n");
  Console_Clear();
}

TEST(Console, DebugBoxesOnlyWhenEnabledErrorBoxesAlways) {
  Config.debug_msg_enable = 0;
  testing::internal::CaptureStderr();
  Debug_DebugMsg("odd %d", 1);
  Debug_ErrorMsg("broken %s", "save");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] broken save\n");
  EXPECT_EQ(Debug_MessageBoxOpen, 0);

  Config.debug_msg_enable = 1;
  testing::internal::CaptureStderr();
  Debug_DebugMsg("odd %d", 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Debug] odd 2\n");
  Config.debug_msg_enable = 0;

  // A box text is cut like a console line, never overflowing.
  std::string long_text(5000, 'e');
  testing::internal::CaptureStderr();
  Debug_ErrorMsg("%s", long_text.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr().size(), strlen("[Error] \n") + CONSOLE_LINE_CAPACITY - 1);
}

}  // namespace
