// The start-up check of the built-in texts on the built executable: a copy of it with one byte of
// any one text altered ends with exit code 13 before it does anything else; the copy as built runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "driver/help_text.h"
#include "parts/version.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

struct CopyRun {
  int code = -1;
  std::string out, err;
};

// Writes `executable` as a program into `dir` and runs it with "--version" and no standard input.
CopyRun run_copy(const support::TempDir& dir, const std::string& executable) {
  const std::string program = dir.write("korvex", executable);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::string command =
      "cd '" + dir.path() + "' && ./korvex --version </dev/null >.out 2>.err; echo $? >.rc";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return {std::stoi(dir.read(".rc")), dir.read(".out"), dir.read(".err")};
}

// `executable` with the middle byte of every copy of `text` in it altered; `copies` says how many
// there were.
std::string with_text_altered(std::string executable, std::string_view text, int& copies) {
  copies = 0;
  for (std::size_t at = executable.find(text); at != std::string::npos;
       at = executable.find(text, at + text.size())) {
    executable[at + text.size() / 2] ^= 0x20;
    ++copies;
  }
  return executable;
}

// The check reads the texts in the executable as it runs: a check value folded at compile time,
// or one compared with itself, lets the altered copies run.
TEST(SelfCheck, ACopyWithAnAlteredTextEndsWithCodeThirteen) {
  const std::string executable = support::read_file(KORVEX_EXE);
  ASSERT_FALSE(executable.empty());
  support::TempDir dir;
  const CopyRun intact = run_copy(dir, executable);
  EXPECT_EQ(intact.code, 0);
  EXPECT_EQ(intact.out, "korvex " + std::string(parts::VERSION) + "\n");

  const std::span<const std::string_view> texts = driver::builtin_texts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    int copies = 0;
    const std::string altered = with_text_altered(executable, texts[i], copies);
    ASSERT_GT(copies, 0) << "the text is not in the executable as it stands in the program";
    const CopyRun damaged = run_copy(dir, altered);
    EXPECT_EQ(damaged.code, 13);
    EXPECT_EQ(damaged.out, "");
    EXPECT_EQ(damaged.err, "The program's built-in texts are damaged; reinstall KORVEX. \a \n");
  }
}

}  // namespace
}  // namespace korvex
