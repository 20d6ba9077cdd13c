// Faults that fuzzing the decode job found, each pinned with the smallest sources that show it:
// header fields damaged past their width must not spoil the request or merge file it writes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "codec/line_format.h"
#include "decoder/decode_fixture.h"
#include "decoder/decode_harness.h"
#include "parts/exit_code.h"
#include "parts/header_line.h"
#include "platform/files.h"
#include "support/captured_console.h"
#include "support/sample_header.h"
#include "support/temp_dir.h"

namespace korvex::decoder::testing {
namespace {

using support::TempDir;

// The header of REPORT.ERR as the correction job reads it; none when it has no header.
std::optional<parts::PartHeader> request_header() {
  std::optional<platform::LineReader> reader = platform::LineReader::open("REPORT.ERR", 8192);
  if (!reader) return std::nullopt;
  parts::PartHeader header;
  if (!parts::find_header(*reader, header)) return std::nullopt;
  return header;
}

// A first part of three whose header line is sound but whose blank between the lines per part
// and the first line arrived as "0": "001000000000" reads as one number, which the 16-bit field
// holds as 65535. Written with five digits, that pushed the tag "ERQ" off the request file's
// header line, and the correction job refused the request.
TEST(DecodeFuzzRegressionTest, FiveDigitLinesPerPartFromADamagedHeaderKeepTheRequestUsable) {
  TempDir dir(TempDir::MAKE_CURRENT);
  dir.write("REPORT.L01",
            "~\xf1\xf9\xf9 KORVEX102 REPORT.TXT   58221883    2000 01/03 001000000000 5D967D5D "
            "ORG\xa3S\xde\n");
  const DecodeOutcome outcome = decode_here();
  ASSERT_FALSE(outcome.fatal) << outcome.err;
  ASSERT_EQ(outcome.code, 1);
  const std::optional<parts::PartHeader> header = request_header();
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->tag, "ERQ");
  EXPECT_EQ(header->file_name, "REPORT.TXT");
  EXPECT_EQ(header->file_size, 2000);
  EXPECT_GE(header->lines_per_part, 1);
  EXPECT_LE(header->lines_per_part, parts::MAX_LINES_PER_PART);
}

// The third part's sound header reads a file size of -83 ("58221-83": the date's "8" turned
// into "-"). Every header overwrites the shared size, and the request file took the last one:
// "4294967213" pushed the tag off its header line. The request carries the size that the
// first headers gave and the run decoded with.
TEST(DecodeFuzzRegressionTest, NegativeFileSizeInALaterPartKeepsTheRequestUsable) {
  TempDir dir(TempDir::MAKE_CURRENT);
  dir.write("REPORT.L01",
            "\x92\xde\xf9\xf9 KORVEX102 REPORT.TXT   58221883    2000 01/03 0010 000000+ "
            "5D967D5D ORGOc\xdb\n");
  dir.write("REPORT.L03",
            "^%\xf9\xf9 KORVEX102 REPORT.TXT   58221-83    2000 03/03 "
            "00\xff\xff\xff\xff\xff\xff\xff\xff\x31\x34 5D967D5D ORGl\x9b\xe5\n");
  const DecodeOutcome outcome = decode_here();
  ASSERT_FALSE(outcome.fatal) << outcome.err;
  ASSERT_EQ(outcome.code, 1);
  const std::optional<parts::PartHeader> header = request_header();
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->tag, "ERQ");
  EXPECT_EQ(header->file_size, 2000);
}

// Both sources' first headers claim a first line of 0x10000000, beyond the last line of a file
// of 700 bytes. The merge base is their first line, and eight hexadecimal digits pushed the tag
// "MER" off the merged header; such a merge is refused before anything is written.
TEST(DecodeFuzzRegressionTest, MergeWhoseFirstLineLiesBeyondTheFileIsRefused) {
  TempDir dir(TempDir::MAKE_CURRENT);
  parts::PartHeader header = support::sample_header();
  header.file_size = 700;
  header.part_number = 1;
  header.part_count = 1;
  header.first_line = 0x10000000;
  std::uint8_t line[codec::LINE_BUFFER_SIZE] = {};
  parts::build_header_line(header, line);
  const std::string header_line(reinterpret_cast<const char*>(line), codec::LINE_LENGTH);
  dir.write("REPORT.L01", header_line);
  dir.write("REPORT.C01", header_line);
  DecodeOptions options;
  options.merge = true;
  const DecodeOutcome outcome = decode_here(options);
  EXPECT_TRUE(outcome.fatal);
  EXPECT_EQ(outcome.code, static_cast<int>(parts::ExitCode::REFUSED));
  EXPECT_FALSE(dir.exists("REPORT.L00"));
}

}  // namespace
}  // namespace korvex::decoder::testing
