// The request file read back line by line: header, request lines with widened ranges, closing
// lines, end lines, and every encoded line 80 characters long with a sound line check.
#include "decoder/request_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "decoder/decode_fixture.h"
#include "decoder/decode_harness.h"
#include "parts/exit_code.h"
#include "platform/dos_time.h"
#include "support/captured_console.h"
#include "support/part_file_reader.h"
#include "support/sample_header.h"
#include "support/temp_dir.h"

namespace korvex::decoder::testing {
namespace {

using support::ReadLine;

using support::Range;
using support::requested_ranges;
using support::TempDir;

RequestFile sample_request(std::int64_t last_line) {
  RequestFile request;
  request.request_name = "REPORT.ERR";
  request.data_name = "REPORT.TXT";
  request.file_stamp = 0x5A6B1C2D;
  request.creation_stamp = 0x5A6C2000;
  request.file_size = static_cast<std::int32_t>(last_line * codec::PAYLOAD_BYTES + 10);
  request.lines_per_part = 200;
  request.last_line = last_line;
  return request;
}

// Every line but the three end lines, decoded in text mode: the header first, the second closing
// line last. The file must be well formed: CR LF, every line 80 characters and sound.
std::vector<ReadLine> request_lines(const std::string& bytes) {
  const support::ReadPart request = support::read_part(bytes, codec::LineMode::TEXT);
  EXPECT_TRUE(request.well_formed) << request.fault;
  std::vector<ReadLine> lines = {request.header_line};
  lines.insert(lines.end(), request.lines.begin(), request.lines.end());
  lines.push_back(request.trailer);
  return lines;
}

TEST(RequestFileTest, SixGapsMakeTwoRequestLinesWithWidenedRanges) {
  TempDir dir(TempDir::MAKE_CURRENT);
  const std::vector<Gap> gaps = {{3, 3},       {10, 20},   {4660, 4660},
                                 {4662, 4663}, {200, 300}, {5000, 5000}};
  support::CapturedConsole captured;
  write_request_file(sample_request(5000), gaps, captured.console());
  const std::string out = captured.out();
  const std::string err = captured.err();

  const std::vector<ReadLine> lines = request_lines(dir.read("REPORT.ERR"));
  ASSERT_EQ(lines.size(), 5u);

  EXPECT_EQ(lines[0].sequence, codec::HEADER_SEQUENCE);
  parts::PartHeader header;
  parts::parse_header_text(lines[0].payload, header);
  const std::optional<std::uint32_t> created = platform::file_dos_stamp("REPORT.ERR");
  ASSERT_TRUE(created.has_value());
  parts::PartHeader expected;
  expected.file_name = "REPORT.TXT";
  expected.file_stamp = 0x5A6B1C2D;
  expected.file_size = 5000 * codec::PAYLOAD_BYTES + 10;
  expected.part_number = 1;
  expected.part_count = 1;
  expected.lines_per_part = 200;
  expected.first_line = 6;             // the number of ranges
  expected.creation_stamp = *created;  // the request file's own creation, not the data file's date
  expected.tag = "ERQ";
  EXPECT_EQ(header, expected);
  EXPECT_NE(header.creation_stamp, header.file_stamp);
  EXPECT_EQ(lines[0].payload.substr(51, 8), " 0000006");

  EXPECT_EQ(lines[1].sequence, 0);
  EXPECT_EQ(lines[1].payload,
            "00000030000004"
            "000000A0000014"
            "00012340001235"
            "00012360001237"
            "00000C8000012C"
            "RQ");
  EXPECT_EQ(lines[2].sequence, 1);
  EXPECT_EQ(lines[2].payload, "00013870001388" + std::string(56, '0') + "RQ");

  EXPECT_EQ(lines[3].sequence, 11);
  EXPECT_EQ(lines[3].payload,
            " KORVEX -> Please reencode the parts of REPORT.TXT   indicated above & -");
  EXPECT_EQ(lines[4].sequence, 12);
  EXPECT_EQ(lines[4].payload,
            " KORVEX -- REPORT.TXT   5A6C2000 -- forward to originator of ERR-file. -");

  // The run reports the request; the writer says nothing.
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

TEST(RequestFileTest, OneGapMakesOneRequestLine) {
  TempDir dir(TempDir::MAKE_CURRENT);
  const std::vector<Gap> gaps = {{7, 9}};
  support::CapturedConsole captured;
  write_request_file(sample_request(59), gaps, captured.console());
  const std::string out = captured.out();
  const std::vector<ReadLine> lines = request_lines(dir.read("REPORT.ERR"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].sequence, 0);
  EXPECT_EQ(lines[1].payload.substr(0, 14), "00000070000009");
  EXPECT_EQ(lines[1].payload.substr(14), std::string(56, '0') + "RQ");
  EXPECT_EQ(lines[2].sequence, 6);
  EXPECT_EQ(lines[3].sequence, 7);
  EXPECT_EQ(out, "");
}

TEST(RequestFileTest, FiveGapsFillOneRequestLineExactly) {
  TempDir dir(TempDir::MAKE_CURRENT);
  const std::vector<Gap> gaps = {{1, 2}, {4, 5}, {7, 8}, {10, 11}, {13, 14}};
  support::CapturedConsole captured;
  write_request_file(sample_request(59), gaps, captured.console());
  const std::vector<ReadLine> lines = request_lines(dir.read("REPORT.ERR"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(requested_ranges(dir.read("REPORT.ERR")),
            (std::vector<Range>{{1, 2}, {4, 5}, {7, 8}, {10, 11}, {13, 14}}));
  EXPECT_EQ(lines[2].sequence, 6);
  EXPECT_EQ(lines[3].sequence, 7);
}

TEST(RequestFileTest, WideningGivesEveryRangeTwoLinesWhereTheFileHasThem) {
  struct Case {
    Gap gap;
    bool last_gap;
    std::int64_t last_line;
    Gap requested;
  };
  const Case cases[] = {
      {{5, 5}, false, 59, {5, 6}},      // one line in the middle: the line after it too
      {{5, 5}, true, 59, {5, 6}},       // also as the list's last gap
      {{59, 59}, true, 59, {58, 59}},   // the file's last line: the line before it too
      {{59, 59}, false, 59, {58, 59}},  // the same gap repeated by a run that decoded nothing
      {{5, 9}, false, 59, {5, 9}},      // two or more lines stay as they are
      {{0, 0}, true, 0, {0, 0}},        // a one-line file has no second line
      {{0, 0}, false, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(widen_gap(c.gap, c.last_gap, c.last_line), c.requested)
        << c.gap.first << ".." << c.gap.last << " of " << c.last_line;
  }
}

TEST(RequestFileTest, DeclinedOverwriteEndsWithExitFourAndKeepsTheOldFile) {
  TempDir dir(TempDir::MAKE_CURRENT);
  dir.write("REPORT.ERR", "an older request");
  support::CapturedConsole captured("n");
  const std::vector<Gap> gaps = {{7, 9}};
  try {
    write_request_file(sample_request(59), gaps, captured.console());
    ADD_FAILURE() << "the run went on";
  } catch (const parts::FatalExit& fatal) {
    EXPECT_EQ(fatal.code, parts::ExitCode::DECLINED);
  }
  EXPECT_EQ(dir.read("REPORT.ERR"), "an older request");
}

}  // namespace
}  // namespace korvex::decoder::testing
