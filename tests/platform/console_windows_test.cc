// The Windows console as the program meets it: the detection of the console and its
// virtual-terminal mode, the panel's cells drawn in place, UTF-8 box characters, one key read
// without echo, and Ctrl-C at a question. These need a console, which a test run without one
// (CTest, a pipe) does not have: tests/platform/wine_console_test.sh runs each step in wine's
// console inside tmux, answers it with keys and checks the screen and the files.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"

namespace korvex::platform {
namespace {

// The directory a step works in, from the script; none when no script runs the steps.
std::optional<std::string> step_directory() {
  const char* directory = std::getenv("KORVEX_CONSOLE_STEP_DIR");
  if (directory == nullptr || directory[0] == '\0') return std::nullopt;
  return std::string(directory);
}

bool stdout_is_console() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Skips the step unless the script runs it in a console.
#define REQUIRE_CONSOLE_STEP()                                                      \
  if (!step_directory() || !stdout_is_console()) {                                  \
    GTEST_SKIP() << "run by tests/platform/wine_console_test.sh in a console only"; \
  }

TEST(WindowsConsoleStep, DrawsInPlaceInVirtualTerminalMode) {
  REQUIRE_CONSOLE_STEP();
  Console console = Console::for_process();
  EXPECT_TRUE(console.is_terminal()) << "virtual-terminal mode is on";
  EXPECT_TRUE(console.options().out_on_screen);
  EXPECT_TRUE(console.options().keyboard_terminal);
  EXPECT_TRUE(console.options().utf8) << "the output code page is UTF-8";
  EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode));
  EXPECT_NE(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info));
  const std::optional<ScreenSize> size = console.screen_size();
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->columns, info.srWindow.Right - info.srWindow.Left + 1);
  EXPECT_EQ(size->rows, info.srWindow.Bottom - info.srWindow.Top + 1);
  // The script finds these at their cells: a box corner and a value drawn in place.
  console.clear_screen();
  console.put(console.box(BoxChar::DOUBLE_TOP_LEFT));
  console.put(console.box(BoxChar::DOUBLE_HORIZONTAL));
  console.put(console.box(BoxChar::DOUBLE_TOP_RIGHT));
  console.put("\n");
  console.save_cursor();
  console.move_to(20, 12);
  console.print("cell %d", 42);
  console.restore_cursor();
  console.put("after the cell\n");
  console.flush();
}

TEST(WindowsConsoleStep, ReadsOneKeyWithoutEcho) {
  REQUIRE_CONSOLE_STEP();
  Console console = Console::for_process();
  for (int i = 0; i < 2; ++i) {
    console.print("press a key: ");
    const int key = console.read_key();
    console.print("[key %d]\n", key);
  }
  console.flush();
}

// Ctrl-C while the run waits at a question: the file written completely stays, the one still
// being written goes, and the process ends with 130.
TEST(WindowsConsoleStep, CtrlCAtAQuestionLeavesOnlyCompleteFiles) {
  REQUIRE_CONSOLE_STEP();
  install_interrupt_cleanup();
  const std::string directory = *step_directory();
  auto complete = OutputFile::create(directory + "/REPORT.L01", FileMode::TEXT, 8192);
  auto partial = OutputFile::create(directory + "/REPORT.L02", FileMode::TEXT, 16);
  ASSERT_TRUE(complete && partial);
  ASSERT_TRUE(complete->write("all of it\n", 10) && complete->close());
  for (int i = 0; i < 10; ++i) partial->write("a line\n", 7);  // partly on the disk already
  Console console = Console::for_process();
  console.print("overwrite? ");
  const int key = console.read_key();
  console.print("[not interrupted: key %d]\n", key);
  console.flush();
}

}  // namespace
}  // namespace korvex::platform
