// The request file read back line by line: header, request lines with widened ranges, closing
// lines, end lines, and every encoded line 80 characters long with a sound line check.
#include "decoder/request_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "decoder/decode_fixture.h"
#include "decoder/decode_harness.h"
#include "parts/exit_code.h"
#include "platform/dos_time.h"
#include "support/captured_console.h"
#include "support/temp_dir.h"

namespace korvex::decoder::testing {
namespace {

using support::TempDir;

RequestFile sample_request(std::int64_t last_line) {
  RequestFile request;
  request.request_name = "REPORT.ERR";
  request.data_name = "REPORT.TXT";
  request.file_stamp = 0x5A6B1C2D;
  request.creation_stamp = 0x5A6C2000;
  request.file_size = static_cast<std::int32_t>(last_line * 72 + 10);
  request.lines_per_part = 200;
  request.last_line = last_line;
  return request;
}

struct DecodedLine {
  std::uint16_t sequence;
  std::string text;
};

// Every line but the three end lines: 80 characters, CR LF on disk, check characters sound.
std::vector<DecodedLine> read_text_lines(const std::string& bytes) {
  std::vector<DecodedLine> out;
  std::size_t at = 0;
  std::vector<std::string> raw;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without CR LF";
      break;
    }
    raw.push_back(bytes.substr(at, end - at) + "\n");
    at = end + 2;
  }
  EXPECT_GE(raw.size(), 3u);
  if (raw.size() < 3) return out;
  EXPECT_EQ(raw[raw.size() - 3], "-e:\n");
  EXPECT_EQ(raw[raw.size() - 2], "/EX\n");
  EXPECT_EQ(raw[raw.size() - 1], "***END\n");
  for (std::size_t i = 0; i + 3 < raw.size(); ++i) {
    EXPECT_EQ(raw[i].size(), 80u) << "line " << i;
    std::uint8_t buffer[codec::LINE_BUFFER_SIZE] = {};
    std::memcpy(buffer, raw[i].data(), std::min<std::size_t>(raw[i].size(), 81));
    EXPECT_TRUE(codec::matches_check(buffer)) << "line " << i;
    out.push_back({codec::decode_line(codec::LineMode::TEXT, buffer),
                   std::string(reinterpret_cast<const char*>(buffer) + 4, 72)});
  }
  return out;
}

TEST(RequestFileTest, SixGapsMakeTwoRequestLinesWithWidenedRanges) {
  TempDir dir(TempDir::MAKE_CURRENT);
  const std::vector<Gap> gaps = {{3, 3},       {10, 20},   {4660, 4660},
                                 {4662, 4663}, {200, 300}, {5000, 5000}};
  support::CapturedConsole captured;
  write_request_file(sample_request(5000), gaps, captured.console());
  const std::string out = captured.out();
  const std::string err = captured.err();

  const std::vector<DecodedLine> lines = read_text_lines(dir.read("REPORT.ERR"));
  ASSERT_EQ(lines.size(), 5u);

  EXPECT_EQ(lines[0].sequence, 8191);
  parts::PartHeader header;
  parts::parse_header_text(lines[0].text, header);
  EXPECT_EQ(header.version, "102");
  EXPECT_EQ(header.file_name, "REPORT.TXT");
  EXPECT_EQ(header.file_stamp, 0x5A6B1C2Du);
  EXPECT_EQ(header.file_size, 5000 * 72 + 10);
  EXPECT_EQ(header.part_number, 1);
  EXPECT_EQ(header.part_count, 1);
  EXPECT_EQ(header.lines_per_part, 200);
  EXPECT_EQ(header.first_line, 6);
  EXPECT_EQ(header.tag, "ERQ");
  // The request file's own creation, not the data file's date.
  EXPECT_EQ(std::optional<std::uint32_t>(header.creation_stamp),
            platform::file_dos_stamp("REPORT.ERR"));
  EXPECT_NE(header.creation_stamp, header.file_stamp);
  EXPECT_EQ(lines[0].text.substr(51, 8), " 0000006");

  EXPECT_EQ(lines[1].sequence, 0);
  EXPECT_EQ(lines[1].text,
            "00000030000004"
            "000000A0000014"
            "00012340001235"
            "00012360001237"
            "00000C8000012C"
            "RQ");
  EXPECT_EQ(lines[2].sequence, 1);
  EXPECT_EQ(lines[2].text, "00013870001388" + std::string(56, '0') + "RQ");

  EXPECT_EQ(lines[3].sequence, 11);
  EXPECT_EQ(lines[3].text,
            " KORVEX -> Please reencode the parts of REPORT.TXT   indicated above & -");
  EXPECT_EQ(lines[4].sequence, 12);
  EXPECT_EQ(lines[4].text,
            " KORVEX -- REPORT.TXT   5A6C2000 -- forward to originator of ERR-file. -");

  EXPECT_EQ(out, "6  unrecoverable gaps remain.\n\n");
  EXPECT_EQ(err, "Retransmission Request File 'REPORT.ERR' generated.\n");
}

TEST(RequestFileTest, OneGapMakesOneRequestLineAndTheSingularReport) {
  TempDir dir(TempDir::MAKE_CURRENT);
  const std::vector<Gap> gaps = {{7, 9}};
  support::CapturedConsole captured;
  write_request_file(sample_request(59), gaps, captured.console());
  const std::string out = captured.out();
  const std::vector<DecodedLine> lines = read_text_lines(dir.read("REPORT.ERR"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].sequence, 0);
  EXPECT_EQ(lines[1].text.substr(0, 14), "00000070000009");
  EXPECT_EQ(lines[1].text.substr(14), std::string(56, '0') + "RQ");
  EXPECT_EQ(lines[2].sequence, 6);
  EXPECT_EQ(lines[3].sequence, 7);
  EXPECT_EQ(out, "1  unrecoverable gap remains.\n\n");
}

TEST(RequestFileTest, FiveGapsFillOneRequestLineExactly) {
  TempDir dir(TempDir::MAKE_CURRENT);
  const std::vector<Gap> gaps = {{1, 2}, {4, 5}, {7, 8}, {10, 11}, {13, 14}};
  support::CapturedConsole captured;
  write_request_file(sample_request(59), gaps, captured.console());
  const std::vector<DecodedLine> lines = read_text_lines(dir.read("REPORT.ERR"));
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
