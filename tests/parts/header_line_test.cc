// Header, trailer and end lines, the header parser on damaged and hostile texts, and the search
// for a header among the first lines of a file.
#include "parts/header_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "parts/job_files.h"
#include "support/captured_console.h"
#include "support/sample_header.h"
#include "support/temp_dir.h"

namespace korvex::parts {
namespace {

using support::sample_header;

std::string line_string(const std::uint8_t* line) {
  return std::string(reinterpret_cast<const char*>(line), codec::LINE_LENGTH);
}

std::string header_line(const PartHeader& h) {
  std::uint8_t line[codec::LINE_BUFFER_SIZE];
  build_header_line(h, line);
  return line_string(line);
}

// A data line that carries `text` as payload: 80 characters, but not a header.
std::string data_line(std::uint16_t sequence) {
  std::uint8_t line[codec::LINE_BUFFER_SIZE] = {};
  std::memset(line + codec::PAYLOAD_COLUMN, 'x', codec::PAYLOAD_BYTES);
  codec::encode_line(codec::LineMode::DATA, line, sequence);
  codec::append_check_chars(line);
  return line_string(line);
}

TEST(HeaderText, FieldsStandInTheirColumns) {
  EXPECT_EQ(header_text(sample_header()),
            " KORVEX102 REPORT.TXT   5A6B7C8D   14401 02/02 0200 00000C8 5A6C0102 ORG");

  PartHeader big = sample_header();
  big.file_size = 9'999'999;
  big.file_name = "ABCDEFGH.XYZ";
  big.part_number = 0xFF;
  big.part_count = 0xFF;
  big.lines_per_part = MAX_LINES_PER_PART;
  big.first_line = 12;  // a request file with 12 ranges
  const std::string text = header_text(big);
  ASSERT_EQ(text.size(), std::size_t{codec::PAYLOAD_BYTES});
  EXPECT_EQ(text.substr(11, 12), "ABCDEFGH.XYZ");
  EXPECT_EQ(text.substr(33, 7), "9999999");
  EXPECT_EQ(text.substr(41, 5), "FF/FF");
  EXPECT_EQ(text.substr(47, 4), "8192");
  EXPECT_EQ(text.substr(52, 7), "000000C");
  EXPECT_EQ(text.substr(69, 3), "ORG");
}

TEST(HeaderText, OversizedFieldsAreCutAtTheTextWidth) {
  PartHeader h = sample_header();
  h.file_size = 10'000'000;  // eight digits: the writers refuse such files
  const std::string text = header_text(h);
  ASSERT_EQ(text.size(), std::size_t{codec::PAYLOAD_BYTES});
  EXPECT_EQ(text.substr(0, 11), " KORVEX102 ");
}

TEST(HeaderLine, IsACheckedTextLineWithTheHeaderSequence) {
  std::uint8_t line[codec::LINE_BUFFER_SIZE];
  build_header_line(sample_header(), line);
  EXPECT_EQ(line[codec::NEWLINE_COLUMN], '\n');
  EXPECT_EQ(line[codec::LINE_LENGTH], 0);
  EXPECT_TRUE(codec::matches_check(line));
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(line + codec::PAYLOAD_COLUMN), codec::PAYLOAD_BYTES),
      header_text(sample_header()));
  EXPECT_EQ(codec::decode_line(codec::LineMode::TEXT, line), codec::HEADER_SEQUENCE);
}

TEST(TrailerLine, CarriesPartNameStampAndSequence) {
  std::uint8_t line[codec::LINE_BUFFER_SIZE];
  build_trailer_line("REPORT.L01", 0x5A6C0102, 200, line);
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(line + codec::PAYLOAD_COLUMN), codec::PAYLOAD_BYTES),
      " KORVEX -- REPORT.L01   5A6C0102 --- Error correcting QUENTAVOLDRISM ---");
  EXPECT_TRUE(codec::matches_check(line));
  EXPECT_EQ(codec::decode_line(codec::LineMode::TEXT, line), 200);
  EXPECT_TRUE(is_trailer_line(line));

  std::memcpy(line + codec::PAYLOAD_COLUMN, " VESTRA --", 10);
  EXPECT_TRUE(is_trailer_line(line));
  std::memcpy(line + codec::PAYLOAD_COLUMN, " KORVEX102", 10);
  EXPECT_FALSE(is_trailer_line(line));
  EXPECT_EQ(parts::END_LINES, "-e:\n/EX\n***END\n");
}

TEST(ParseHeader, RoundTripsEveryField) {
  const PartHeader written = sample_header();
  PartHeader read;
  parse_header_text(header_text(written), read);
  EXPECT_EQ(read, written);
}

// Damage to one field stops the parse there: that field and all after it keep what they held.
TEST(ParseHeader, DamagedFieldKeepsItAndTheRestUnchanged) {
  const std::string good = header_text(sample_header());
  struct Case {
    int column;  // text column overwritten
    const char* with;
    int fields_read;  // of: name, file_stamp, size, part, count, lines, first, creation, tag
  } cases[] = {
      {1, "KA", 0},        // marker
      {7, "X", 0},         // version not a number
      {24, "G", 1},        // file_stamp starts with a non-hex character
      {33, "       ", 2},  // size field blank: the parse reads "02" as the size, then fails
      {43, "-", 4},        // separator damaged: part read, count not
      {47, "K", 5},        // lines_per_part
      {52, "Z", 6},        // first_line
      {60, "-G", 7},       // creation stamp: a sign without digits is no number
      {69, "   ", 8},      // no tag left
  };
  PartHeader old;
  old.file_name = "OLD";
  old.file_stamp = 1;
  old.file_size = 2;
  old.part_number = 3;
  old.part_count = 4;
  old.lines_per_part = 5;
  old.first_line = 6;
  old.creation_stamp = 7;
  old.tag = "OLD";
  const PartHeader w = sample_header();
  for (const Case& c : cases) {
    std::string text = good;
    text.replace(static_cast<std::size_t>(c.column), std::strlen(c.with), c.with);
    PartHeader h = old;
    parse_header_text(text, h);
    SCOPED_TRACE(text);
    // The fields read come from the text, the others keep what they held.
    PartHeader expected = old;
    if (c.fields_read >= 1) expected.file_name = w.file_name;
    if (c.fields_read >= 2) expected.file_stamp = w.file_stamp;
    if (c.fields_read >= 3) expected.file_size = w.file_size;
    if (c.fields_read >= 4) expected.part_number = w.part_number;
    if (c.fields_read >= 5) expected.part_count = w.part_count;
    if (c.fields_read >= 6) expected.lines_per_part = w.lines_per_part;
    if (c.fields_read >= 7) expected.first_line = w.first_line;
    if (c.fields_read >= 8) expected.creation_stamp = w.creation_stamp;
    if (c.fields_read >= 9) expected.tag = w.tag;
    if (c.column == 33) expected.file_size = 2;  // read from the part number's "02"
    EXPECT_EQ(h, expected);
  }
}

TEST(ParseHeader, HostileNumbersSaturateOrWrapDeterministically) {
  PartHeader h;
  parse_header_text(
      " KORVEX102 A.B FFFFFFFFFFFFFFFFFFFF 9999999 -1/FF 999999999999 FFFFFFFF 123456789 ERQX", h);
  EXPECT_EQ(h.file_name, "A.B");
  EXPECT_EQ(h.file_stamp, 0xFFFFFFFFu);  // too large: saturated
  EXPECT_EQ(h.file_size, 9'999'999);     // width 7
  EXPECT_EQ(h.part_number, 0xFFFF);      // "-1" wraps
  EXPECT_EQ(h.part_count, 0xFF);
  EXPECT_EQ(h.lines_per_part, 0xFFFF);       // saturated at 16 bits
  EXPECT_EQ(h.first_line, -1);               // FFFFFFFF as a signed line number
  EXPECT_EQ(h.creation_stamp, 0xFFFFFFFFu);  // nine digits: saturated
  EXPECT_EQ(h.tag, "ERQ");                   // width 3
}

TEST(ParseHeader, WidthLimitsSplitRunsOfDigitsAndNoHexPrefixIsTaken) {
  PartHeader h;
  h.creation_stamp = 7;
  h.tag = "OLD";
  // The size field takes 7 digits; the eighth starts the part number.
  parse_header_text(" KORVEX102 A.B 0 12345678/9 10 0x5 7 ORG", h);
  EXPECT_EQ(h.file_size, 1234567);
  EXPECT_EQ(h.part_number, 8);
  EXPECT_EQ(h.part_count, 9);
  EXPECT_EQ(h.lines_per_part, 10);
  EXPECT_EQ(h.first_line, 0);  // "0x5" reads as 0 and stops the parse at "x"
  EXPECT_EQ(h.creation_stamp, 7u);
  EXPECT_EQ(h.tag, "OLD");
}

class FindHeader : public ::testing::Test {
 protected:
  bool search(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line;
    files_.write("PART.L01", bytes);
    auto reader = platform::LineReader::open(files_.file("PART.L01"), 512);
    EXPECT_TRUE(reader.has_value());
    found_ = PartHeader{};
    const bool found = find_header(*reader, found_);
    // As a reader of parts says it.
    if (!found) report_no_header(console_.console(), "PART.L01");
    std::uint8_t next[100] = {};
    next_ = reader->read_line(next, 100) > 0 ? std::string(reinterpret_cast<char*>(next)) : "";
    return found;
  }

  support::TempDir files_;
  support::CapturedConsole console_;
  PartHeader found_;
  std::string next_;  // the line after the search
};

TEST_F(FindHeader, FindsItAsTheTwentiethLine) {
  std::vector<std::string> lines(HEADER_SEARCH_LINES - 1, "From: somebody@example\n");
  lines.push_back(header_line(sample_header()));
  lines.push_back("after\n");
  EXPECT_TRUE(search(lines));
  EXPECT_EQ(found_.part_number, 2);
  EXPECT_EQ(found_.first_line, 200);
  EXPECT_EQ(next_, "after\n");
  EXPECT_EQ(console_.err(), "");
}

// Internet mail often has 25 to 40 header lines, a forwarded mail more: while no line has
// matched its check, the search reads on.
TEST_F(FindHeader, ReadsOnPastAMailHeaderOfMoreThanTwentyLines) {
  std::vector<std::string> lines(HEADER_SEARCH_LINES * 5, "Received: from somewhere\n");
  lines.push_back(header_line(sample_header()));
  lines.push_back("after\n");
  EXPECT_TRUE(search(lines));
  EXPECT_EQ(found_.first_line, 200);
  EXPECT_EQ(next_, "after\n");
  EXPECT_EQ(console_.err(), "");
}

// Past the first lines the search ends at the first line that matches its check (the part's
// lines have begun: its header was lost), and the reader goes back to where the first lines
// ended, as if the search had stopped there. Where one of the first lines was long enough to be
// one of the part's, the reader goes back to it: the part's lines are read from their start.
TEST_F(FindHeader, PastTheFirstLinesStopsAtALineThatMatchesItsCheck) {
  std::vector<std::string> lines(HEADER_SEARCH_LINES, "Received: from somewhere\n");
  lines.push_back("21st\n");
  lines.push_back(data_line(0));
  lines.push_back(header_line(sample_header()));
  EXPECT_FALSE(search(lines));
  EXPECT_EQ(console_.err(),
            "No valid header found within first 20 lines of file  'PART.L01' \a \n");
  EXPECT_EQ(next_, "21st\n");

  // A data line among the first lines: the part's lines had begun, nothing more is read.
  lines[3] = data_line(1);
  EXPECT_FALSE(search(lines));
  EXPECT_EQ(next_, data_line(1));
  lines[2] = std::string(codec::SHORT_LINE_LENGTH - 1, 'y') + "\n";  // short: no line of a part
  lines[1] = std::string(codec::SHORT_LINE_LENGTH, 'x') + "\n";
  EXPECT_FALSE(search(lines));
  EXPECT_EQ(next_, lines[1]);
}

TEST_F(FindHeader, PassesOverDataLinesAndLongLinesInPieces) {
  // An 80-character data line is no header; a 200-character line counts as three lines.
  std::vector<std::string> lines = {data_line(8190), std::string(200, 'a') + "\n"};
  for (int i = 0; i < 15; ++i) lines.push_back(data_line(static_cast<std::uint16_t>(i)));
  lines.push_back(header_line(sample_header()));  // the 20th line read
  EXPECT_TRUE(search(lines));

  lines.insert(lines.begin(),
               std::string(HEADER_READ_LIMIT, 'b'));  // one more piece, no newline of its own
  EXPECT_FALSE(search(lines));
}

TEST_F(FindHeader, AcceptsAHeaderWithoutCheckCharacters) {
  std::string line = header_line(sample_header());
  const std::string short_line = line.substr(0, codec::CONTENT_COLUMNS) + "\n";
  EXPECT_TRUE(search({"-e:\n", short_line, "next\n"}));
  EXPECT_EQ(found_.file_name, "REPORT.TXT");
  EXPECT_EQ(next_, "next\n");

  // Any other length does not count, even with the right lead group.
  EXPECT_FALSE(search({line.substr(0, codec::MISSING_LINE_LENGTH - 1) + "\n"}));
}

// A modem's noise or a pager's prompt in front of the header: the header at the end of the
// longer line is found, short or long as what stands before it is.
TEST_F(FindHeader, FindsAHeaderAtTheEndOfALongerLine) {
  const std::string header = header_line(sample_header());
  for (const std::string before :
       {"\x8f~", "ENTER = continue, A = Abort, N = Next, C = remove paging -->"}) {
    EXPECT_TRUE(search({"From: somebody\n", before + header, "next\n"})) << before;
    EXPECT_EQ(found_.first_line, 200);
    EXPECT_EQ(next_, "next\n");
  }
  // Found past the first lines as well.
  std::vector<std::string> lines(HEADER_SEARCH_LINES + 3, "Received: from somewhere\n");
  lines.push_back("ENTER = continue -->" + header);
  EXPECT_TRUE(search(lines));
}

TEST_F(FindHeader, EmptyFileHasNoHeader) {
  EXPECT_FALSE(search({}));
  EXPECT_NE(console_.err().find("'PART.L01'"), std::string::npos);
}

}  // namespace
}  // namespace korvex::parts
