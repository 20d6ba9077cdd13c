// The line reader against the line ends that part files arrive with: LF, CR LF, CR only, a lone
// CR, pairs split between blocks, lines longer than the limit, and files without a final newline.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "codec/line_format.h"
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
        // A line end converted to CR LF twice on the way (CR CR LF) is one line end.
        LineCase{"cr_cr_lf", "ab\r\r\ncd\r\r\r\n", 100, {"ab\n", "cd\n"}},
        LineCase{"cr_cr_lf_beyond_the_limit", "abc\r\r\nd\n", 5, {"abc\r", "\n", "d\n"}},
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

// read_line_within with the line source's limit and the lengths its repairs can use: each
// delivered piece with the number of pieces passed over before it, and at the end of the file
// the number passed over last.
constexpr int SLOT_SIZE = 155;  // the decoder's line slots: 154 characters and terminator
constexpr int SHORTEST = codec::SHORT_LINE_LENGTH;
constexpr int LONGEST = codec::EXTRA_LINE_LENGTH + 1;

struct Delivered {
  std::int64_t passed;
  std::string piece;  // empty at the end of the file
  bool operator==(const Delivered&) const = default;
};

void PrintTo(const Delivered& d, std::ostream* os) {
  *os << "{" << d.passed << " passed, " << d.piece.size() << " characters}";
}

std::vector<Delivered> read_within(LineReader& reader, int limit, int shortest, int longest) {
  std::vector<Delivered> delivered;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(limit) + 8, 0xEE);
  for (int guard = 0; guard < 1000; ++guard) {
    const LineReader::LineRead read =
        reader.read_line_within(buffer.data(), limit, shortest, longest);
    if (read.length == 0) {
      delivered.push_back({read.passed, ""});
      break;
    }
    EXPECT_GE(read.length, shortest);
    EXPECT_LE(read.length, longest);
    EXPECT_EQ(buffer[static_cast<std::size_t>(read.length)], 0) << "not terminated";
    delivered.push_back({read.passed, std::string(reinterpret_cast<const char*>(buffer.data()),
                                                  static_cast<std::size_t>(read.length))});
  }
  const LineReader::LineRead after =
      reader.read_line_within(buffer.data(), limit, shortest, longest);
  EXPECT_EQ(after.length, 0) << "end of file is not sticky";
  EXPECT_EQ(after.passed, 0);
  return delivered;
}

// `count` characters, none of them a line end.
std::string chars(std::size_t count) { return std::string(count, 'x'); }

// The lengths around those of a line: a line of `length` characters, newline included.
std::string line_of(int length) { return chars(static_cast<std::size_t>(length - 1)) + "\n"; }
std::string crlf_line_of(int length) {
  return chars(static_cast<std::size_t>(length - 1)) + "\r\n";
}

struct WithinCase {
  const char* name;
  std::string content;
  std::vector<Delivered> expected;
};

void PrintTo(const WithinCase& c, std::ostream* os) { *os << c.name; }

// Lengths below and beyond those a repair can use, as read_line cuts them: 153 characters and a
// newline make one piece of 154, 154 characters one piece of 154 and an empty one.
std::string lengths_around_a_line(std::string (*line)(int)) {
  std::string text;
  for (int length : {1, 2, 76, 77, 78, 79, 80, 81, 82, 83, 153, 154, 155, 156})
    text += line(length);
  return text;
}
const std::vector<Delivered> AROUND_A_LINE = {{3, line_of(77)}, {0, line_of(78)}, {0, line_of(79)},
                                              {0, line_of(80)}, {0, line_of(81)}, {0, line_of(82)},
                                              {7, ""}};

class ReadLineWithinTest : public ::testing::TestWithParam<WithinCase> {};

TEST_P(ReadLineWithinTest, PassesOverWhatReadLineWouldDeliverOutsideTheLengths) {
  const WithinCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("part.l01", c.content);
  for (std::size_t buffer_size : {1, 2, 3, 7, 64, 154, 155, 156, 8192}) {
    SCOPED_TRACE("buffer size " + std::to_string(buffer_size));
    auto reader = LineReader::open(path, buffer_size);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(read_within(*reader, SLOT_SIZE, SHORTEST, LONGEST), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ReadLineWithinTest,
    ::testing::Values(
        WithinCase{"empty_file", "", {{0, ""}}},
        WithinCase{"lf_lengths", lengths_around_a_line(line_of), AROUND_A_LINE},
        WithinCase{"crlf_lengths", lengths_around_a_line(crlf_line_of), AROUND_A_LINE},
        WithinCase{"empty_lines_lf_crlf_and_cr_cr_lf",
                   "\n\n\r\n\n\r\n\r\r\n" + line_of(80) + "\r\n\n",
                   {{6, line_of(80)}, {2, ""}}},
        WithinCase{"cr_cr_lf_line_ends",
                   chars(79) + "\r\r\n" + chars(80) + "\r\r\n",
                   {{0, line_of(80)}, {0, line_of(81)}, {0, ""}}},
        WithinCase{"cr_only_file",
                   "\r\r\r" + chars(79) + "\r" + chars(75) + "\r\r" + chars(200) + "\r",
                   {{3, line_of(80)}, {4, ""}}},
        WithinCase{"lone_cr_inside_a_line",
                   chars(40) + "\r" + chars(38) + "\n\n",
                   {{0, chars(40) + "\r" + chars(38) + "\n"}, {1, ""}}},
        // The 154th character of a piece is a CR and an LF follows: the pair ends the piece.
        WithinCase{"crlf_after_the_154th_character",
                   chars(153) + "\r\n" + crlf_line_of(80),
                   {{1, line_of(80)}, {0, ""}}},
        WithinCase{"crlf_after_the_155th_character",
                   chars(154) + "\r\n" + crlf_line_of(80),
                   {{2, line_of(80)}, {0, ""}}},
        WithinCase{"line_of_100000_characters",
                   chars(100000) + "\n" + line_of(79),
                   {{650, line_of(79)}, {0, ""}}},
        // The last piece of a long line is a line's length: it is delivered.
        WithinCase{
            "long_line_whose_last_piece_fits", chars(154 + 79) + "\n", {{1, line_of(80)}, {0, ""}}},
        WithinCase{"last_line_without_line_end", "\n\n" + chars(80), {{2, chars(80)}, {0, ""}}},
        WithinCase{"short_last_line_without_line_end", "\n\n" + chars(5), {{3, ""}}},
        WithinCase{"only_empty_lines", std::string(1000, '\n'), {{1000, ""}}}),
    [](const ::testing::TestParamInfo<WithinCase>& info) { return std::string(info.param.name); });

// Against read_line itself: the same pieces, those outside the lengths counted, for lengths
// that pass over empty lines or keep them, on a file of every kind of line and line end.
TEST(ReadLineWithin, DeliversTheInBoundsPiecesOfReadLine) {
  std::string lf_text = "\n\r\n\r\r\n" + lengths_around_a_line(line_of) +
                        lengths_around_a_line(crlf_line_of) + chars(1000) + "\r\n" + "a\rb\n" +
                        chars(153) + "\r\n" + chars(20);
  std::string cr_text = "\r\r" + chars(79) + "\r" + chars(300) + "\r\r" + chars(3);
  TempDir dir;
  for (const std::string& text : {lf_text, cr_text}) {
    const std::string path = dir.write("part.l01", text);
    for (auto [shortest, longest] : {std::pair{SHORTEST, LONGEST}, std::pair{1, 1},
                                     std::pair{2, 154}, std::pair{80, 80}, std::pair{1, 154}}) {
      SCOPED_TRACE("lengths " + std::to_string(shortest) + " to " + std::to_string(longest));
      std::vector<Delivered> expected;
      auto plain = LineReader::open(path, 8192);
      std::int64_t passed = 0;
      for (const std::string& piece : read_pieces(*plain, SLOT_SIZE)) {
        const auto length = static_cast<int>(piece.size());
        if (length < shortest || length > longest) {
          ++passed;
        } else {
          expected.push_back({passed, piece});
          passed = 0;
        }
      }
      expected.push_back({passed, ""});
      for (std::size_t buffer_size : {1, 5, 155, 8192}) {
        auto reader = LineReader::open(path, buffer_size);
        EXPECT_EQ(read_within(*reader, SLOT_SIZE, shortest, longest), expected)
            << "buffer size " << buffer_size;
      }
    }
  }
}

// Pieces that stand whole in the buffer are measured where they stand; a piece of the format's
// length is delivered from there, one beyond it is passed over, and read_line goes on after both.
TEST(ReadLineWithin, LeavesTheReaderAtTheLineAfterTheDeliveredOne) {
  TempDir dir;
  const std::string path =
      dir.write("part.l01", "\n\n" + crlf_line_of(80) + "\n" + chars(200) + "\r\n" + "next\r\n");
  auto reader = LineReader::open(path, 8192);
  std::uint8_t buffer[SLOT_SIZE];
  const LineReader::LineRead read = reader->read_line_within(buffer, SLOT_SIZE, SHORTEST, LONGEST);
  EXPECT_EQ(read.passed, 2);
  EXPECT_EQ(read.length, codec::LINE_LENGTH);
  EXPECT_EQ(reader->read_line(buffer, SLOT_SIZE), 1);
  const LineReader::LineRead last = reader->read_line_within(buffer, SLOT_SIZE, 2, 10);
  EXPECT_EQ(last.passed, 2);  // a piece of 154 and one of 47 characters
  ASSERT_EQ(last.length, 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "next\n");
}

// The lines of a buffer in memory come as those of a file with the same bytes would.
TEST(LineReaderFromBytes, DeliversTheLinesOfAFileWithTheSameBytes) {
  const std::string text = "one\r\ntwo\n\n" + chars(200) + "\nlast";
  TempDir dir;
  auto file = LineReader::open(dir.write("a.l01", text), 8192);
  LineReader memory =
      LineReader::from_bytes("a.l01", std::vector<std::uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(memory.path(), "a.l01");
  EXPECT_EQ(read_pieces(memory, SLOT_SIZE), read_pieces(*file, SLOT_SIZE));
  LineReader empty = LineReader::from_bytes("b.l01", {});
  EXPECT_EQ(read_pieces(empty, SLOT_SIZE), Pieces{});
}

// A search may read on and come back: tell and seek within the block and beyond it, in a file
// and in memory.
TEST(LineReaderSeek, ComesBackToWhereALineBegan) {
  std::string text;
  for (int k = 0; k < 50; ++k) text += "line " + std::to_string(k) + "\r\n";
  TempDir dir;
  const std::string path = dir.write("a.l01", text);
  for (std::size_t buffer_size : {1, 7, 64, 8192}) {
    SCOPED_TRACE("buffer size " + std::to_string(buffer_size));
    auto reader = LineReader::open(path, buffer_size);
    std::uint8_t line[SLOT_SIZE];
    for (int k = 0; k < 3; ++k) reader->read_line(line, SLOT_SIZE);
    const std::int64_t mark = reader->tell();
    EXPECT_EQ(mark, static_cast<std::int64_t>(text.find("line 3")));
    for (int k = 0; k < 40; ++k) reader->read_line(line, SLOT_SIZE);
    ASSERT_TRUE(reader->seek(mark));
    ASSERT_EQ(reader->read_line(line, SLOT_SIZE), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(line), "line 3\n");
    while (reader->read_line(line, SLOT_SIZE) > 0) {
    }
    ASSERT_TRUE(reader->seek(mark));
    EXPECT_EQ(reader->read_line(line, SLOT_SIZE), 7);
  }
  LineReader memory =
      LineReader::from_bytes("a.l01", std::vector<std::uint8_t>(text.begin(), text.end()));
  std::uint8_t line[SLOT_SIZE];
  memory.read_line(line, SLOT_SIZE);
  const std::int64_t mark = memory.tell();
  while (memory.read_line(line, SLOT_SIZE) > 0) {
  }
  ASSERT_TRUE(memory.seek(mark));
  ASSERT_EQ(memory.read_line(line, SLOT_SIZE), 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(line), "line 1\n");
}

// A look at the beginning of a file: the first block as buffered, skipping into it, and the
// file's first bytes read again without moving the reader.
TEST(LineReaderLook, SeesTheFirstBlockAndReadsTheStartAgain) {
  const std::string text =
      "\xEF\xBB\xBF"
      "ab\ncd\nef\n";
  TempDir dir;
  auto reader = LineReader::open(dir.write("a.l01", text), 64);
  const std::span<const std::uint8_t> first = reader->buffered();
  EXPECT_EQ(std::string(first.begin(), first.end()), text);
  reader->skip_buffered(3);
  std::uint8_t line[SLOT_SIZE];
  ASSERT_EQ(reader->read_line(line, SLOT_SIZE), 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(line), "ab\n");
  std::vector<std::uint8_t> start(1000);
  ASSERT_EQ(reader->read_from_start(start.data(), 5), 5);
  EXPECT_EQ(std::string(start.begin(), start.begin() + 5), text.substr(0, 5));
  ASSERT_EQ(reader->read_from_start(start.data(), start.size()), static_cast<long>(text.size()));
  EXPECT_EQ(std::string(start.begin(), start.begin() + static_cast<long>(text.size())), text);
  EXPECT_EQ(reader->size(), static_cast<std::int64_t>(text.size()));
  ASSERT_EQ(reader->read_line(line, SLOT_SIZE), 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(line), "cd\n");
}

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
