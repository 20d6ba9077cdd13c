// ASCII case rules, the shown form of names, lookups in the current directory and the free
// memory: the same on every system.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using support::TempDir;

TEST(PathsTest, CaseRulesTouchOnlyAsciiLetters) {
  EXPECT_EQ(to_upper_ascii("report.txt"), "REPORT.TXT");
  EXPECT_EQ(to_upper_ascii("a-z_09 \xE4\xC9{}"), "A-Z_09 \xE4\xC9{}");
  EXPECT_TRUE(equals_ignoring_case("Report.L01", "REPORT.l01"));
  EXPECT_FALSE(equals_ignoring_case("report", "reports"));
  EXPECT_FALSE(equals_ignoring_case("\xE4", "\xC4")) << "no case beyond ASCII";
  EXPECT_FALSE(equals_ignoring_case("[", "{")) << "only letters differ by 0x20";
}

// A name from a directory reaches the terminal without its control characters; UTF-8 names stay.
TEST(PathsTest, ShownNamesCarryNoControlCharacters) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"report.l02.txt", "report.l02.txt"},
      {"r\x1b]0;owned\a.txt", "r?]0;owned?.txt"},
      {"a\nb\x7f", "a?b?"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"csi\xc2\x9b"
       "31m",
       "csi?"
       "?31m"},  // U+009B, the 8-bit CSI, in UTF-8
      {"lone\x9b\xff\xc3", "lone???"},
      {"\xe0\x80\xaf\xed\xa0\x80", "??????"},  // overlong, surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(shown_name(c.name), c.shown) << c.name;
}

TEST(PathsTest, FindsNamesInTheCurrentDirectory) {
  TempDir dir(TempDir::MAKE_CURRENT);
  dir.write("Report.L01", "");
  EXPECT_EQ(find_ignoring_case("", "REPORT.L01"), "Report.L01");
  EXPECT_EQ(find_ignoring_case("", "REPORT.C01"), std::nullopt);
}

TEST(PathsTest, FreeMemoryIsReported) { EXPECT_GT(free_memory(), 0u); }

}  // namespace
}  // namespace korvex::platform
