// The start-up check of the built-in texts on the built executable: a copy of it with one byte of
// any one text altered ends with exit code 13 before it does anything else; the copy as built runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "driver/help_text.h"
#include "parts/version.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

// Runs `executable`, written as a program into `dir`, with "--version" and no standard input.
support::RunResult run_copy(const support::TempDir& dir, const std::string& executable) {
  const std::string program = dir.write("korvex", executable);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  support::RunOptions options;
  options.executable = program;
  return support::run_korvex(dir.path(), {"--version"}, options);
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
  const std::string executable = support::read_file(support::built_executable());
  ASSERT_FALSE(executable.empty());
  support::TempDir dir;
  const support::RunResult intact = run_copy(dir, executable);
  EXPECT_EQ(intact.code, 0);
  EXPECT_EQ(intact.out, "korvex " + std::string(parts::VERSION) + "\n");

  const std::span<const std::string_view> texts = driver::builtin_texts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    int copies = 0;
    const std::string altered = with_text_altered(executable, texts[i], copies);
    ASSERT_GT(copies, 0) << "the text is not in the executable as it stands in the program";
    const support::RunResult damaged = run_copy(dir, altered);
    EXPECT_EQ(damaged.code, 13);
    EXPECT_EQ(damaged.out, "");
    EXPECT_EQ(damaged.err, "The program's built-in texts are damaged; reinstall KORVEX. \a \n");
  }
}

}  // namespace
}  // namespace korvex
