// The line reader against the line ends that part files arrive with: LF, CR LF, CR only, a lone
// CR, pairs split between blocks, lines longer than the limit, and files without a final newline.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using support::TempDir;

using Pieces = std::vector<std::string>;

// Every piece that read_line delivers until it returns 0, checking the fgets contract on the way.
Pieces read_pieces(LineReader& reader, int limit) {
  Pieces pieces;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(limit) + 8, 0xEE);
  for (int guard = 0; guard < 1000; ++guard) {
    const int n = reader.read_line(buffer.data(), limit);
    if (n == 0) break;
    EXPECT_GT(n, 0);
    EXPECT_LE(n, limit - 1);
    EXPECT_EQ(buffer[static_cast<std::size_t>(n)], 0) << "not terminated";
    pieces.emplace_back(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
  }
  EXPECT_EQ(reader.read_line(buffer.data(), limit), 0) << "end of file is not sticky";
  return pieces;
}

struct LineCase {
  const char* name;
  std::string content;
  int limit;
  Pieces expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineReaderTest : public ::testing::TestWithParam<LineCase> {};

// The pieces must not depend on where the blocks of the buffer happen to end, so every case runs
// with buffers from one byte (every pair split) to the largest stream buffer.
TEST_P(LineReaderTest, DeliversTheSamePiecesWithEveryBufferSize) {
  const LineCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("part.l01", c.content);
  for (std::size_t buffer_size : {1, 2, 3, 4, 5, 7, 64, 8192}) {
    SCOPED_TRACE("buffer size " + std::to_string(buffer_size));
    auto reader = LineReader::open(path, buffer_size);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(read_pieces(*reader, c.limit), c.expected);
  }
}

const std::string LONG_CR_ONLY = std::string(40, 'x') + "\r" + std::string(40, 'y') + "\r";

INSTANTIATE_TEST_SUITE_P(
    LineEnds, LineReaderTest,
    ::testing::Values(
        LineCase{"lf", "ab\ncd\n", 100, {"ab\n", "cd\n"}},
        LineCase{"crlf", "ab\r\ncd\r\n", 100, {"ab\n", "cd\n"}},
        LineCase{"mixed_crlf_and_lf", "ab\r\ncd\nef\r\n", 100, {"ab\n", "cd\n", "ef\n"}},
        LineCase{"cr_only", "ab\rcd\r", 100, {"ab\n", "cd\n"}},
        LineCase{"cr_only_last_line_open", "ab\rcd", 100, {"ab\n", "cd"}},
        LineCase{"cr_only_beyond_first_blocks",
                 LONG_CR_ONLY,
                 100,
                 {std::string(40, 'x') + "\n", std::string(40, 'y') + "\n"}},
        // The LF shows only late in the file: the early CRs stay characters.
        LineCase{"lone_crs_before_a_late_lf", "a\rb\rc\rd\n", 100, {"a\rb\rc\rd\n"}},
        LineCase{"lone_cr_in_lf_file", "a\rb\ncd\n", 100, {"a\rb\n", "cd\n"}},
        LineCase{"cr_cr_lf", "ab\r\r\n", 100, {"ab\r\n"}},
        LineCase{"lone_cr_at_end_of_file", "ab\ncd\r", 100, {"ab\n", "cd\r"}},
        LineCase{"last_line_without_newline", "ab\ncd", 100, {"ab\n", "cd"}},
        LineCase{"empty_file", "", 100, {}},
        LineCase{"empty_lines", "\r\n\n\r\n", 100, {"\n", "\n", "\n"}},
        LineCase{"longer_than_limit", "abcdefg\nh\n", 4, {"abc", "def", "g\n", "h\n"}},
        LineCase{"limit_exactly_fits", "abc\n", 5, {"abc\n"}},
        LineCase{"newline_just_beyond_limit", "abc\n", 4, {"abc", "\n"}},
        // CR LF becomes one newline, which fits where the CR would have been.
        LineCase{"crlf_at_the_limit", "abc\r\nd\r\n", 5, {"abc\n", "d\n"}},
        LineCase{"crlf_beyond_the_limit", "abcd\r\n", 5, {"abcd", "\n"}},
        LineCase{"lone_cr_at_the_limit", "abc\rd\n", 5, {"abc\r", "d\n"}},
        LineCase{"limit_two", "ab\r\n", 2, {"a", "b", "\n"}},
        LineCase{"bytes_above_0x7f_and_nul",
                 std::string("\xE9\x00z\r\n", 5),
                 100,
                 {std::string("\xE9\x00z\n", 4)}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(LineReaderOpen, RefusesMissingFilesAndDirectories) {
  TempDir dir;
  EXPECT_FALSE(LineReader::open(dir.file("missing.l01"), 8192).has_value());
  EXPECT_FALSE(LineReader::open(dir.path(), 8192).has_value());
}

TEST(LineReaderOpen, KeepsItsPathAndSurvivesMoves) {
  TempDir dir;
  const std::string path = dir.write("a.l01", "one\r\ntwo\r\n");
  auto opened = LineReader::open(path, 3);
  ASSERT_TRUE(opened.has_value());
  LineReader reader = std::move(*opened);
  EXPECT_EQ(reader.path(), path);
  std::uint8_t line[16];
  ASSERT_EQ(reader.read_line(line, sizeof line), 4);
  LineReader moved = std::move(reader);
  ASSERT_EQ(moved.read_line(line, sizeof line), 4);
  EXPECT_STREQ(reinterpret_cast<char*>(line), "two\n");
}

}  // namespace
}  // namespace korvex::platform
