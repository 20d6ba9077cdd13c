// The whole round trip between an originator and a receiver, each in a directory of its own:
// encode, damage on the way, decode with a request, correction files, decode again; and the
// merge of two damaged copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "e2e/channel_model.h"
#include "parts/header_line.h"
#include "support/part_file_reader.h"
#include "support/time_zone.h"

namespace korvex::e2e {
namespace {

using Ranges = std::vector<support::Range>;

// The ranges that the request file at `path` asks for.
Ranges requested_ranges(const fs::path& path) { return support::requested_ranges(read_file(path)); }

class RoundTrip : public ::testing::Test {
 protected:
  // The originator encodes its file (REPORT.TXT unless a test names another) of `size` bytes
  // (dated sample_time) in parts of `lines_per_part` lines; returns the parts as they left.
  std::vector<PartFile> encode(std::size_t size, int lines_per_part) {
    Rng rng(size * 31 + static_cast<std::size_t>(lines_per_part));
    data_ = sample_bytes(rng, size);
    write_file(originator_ / original_, data_);
    set_mtime(originator_ / original_, sample_time());
    const RunResult run =
        run_korvex(originator_, {original_, "-s", std::to_string(lines_per_part)});
    EXPECT_EQ(run.code, 0) << run.err;
    return load_parts(originator_, base_, 'L');
  }

  // The receiver decodes what arrived: the run fails and writes its request file (REPORT.ERR).
  void expect_request(const std::vector<std::string>& args, const Ranges& expected) {
    const RunResult failed = run_korvex(receiver_, args);
    EXPECT_EQ(failed.code, 1) << failed.out << failed.err;
    EXPECT_FALSE(fs::exists(receiver_ / (base_ + ".TXT")));
    EXPECT_EQ(requested_ranges(receiver_ / (base_ + ".ERR")), expected);
  }

  // The request travels back; the originator answers it (`request`, "report.err" unless a test
  // names another) with correction files, which are returned as they left.
  std::vector<PartFile> answer(const std::string& request = "report.err") {
    fs::copy_file(receiver_ / (base_ + ".ERR"), originator_ / (base_ + ".ERR"),
                  fs::copy_options::overwrite_existing);
    answered_ = run_korvex(originator_, {request});
    EXPECT_EQ(answered_.code, 0) << answered_.out << answered_.err;
    const std::vector<PartFile> corrections = load_parts(originator_, base_, 'C');
    EXPECT_FALSE(corrections.empty());
    for (const PartFile& part : corrections) {
      EXPECT_EQ(text_of(part.lines[0]).substr(69, 3), "COR") << part.name;
    }
    EXPECT_FALSE(fs::exists(originator_ / (base_ + ".C00")));
    return corrections;
  }

  // The receiver decodes again with the corrections beside the parts and gets the file back,
  // byte for byte and with its date and time.
  RunResult expect_restored(const std::vector<std::string>& args) {
    const RunResult run = run_korvex(receiver_, args);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    const std::string restored = base_ + ".TXT";
    EXPECT_NE(run.out.find("File '" + restored + "' restored."), std::string::npos) << run.out;
    EXPECT_EQ(read_file(receiver_ / restored), data_);
    EXPECT_LT(std::abs(mtime_of(receiver_ / restored) - mtime_of(originator_ / original_)), 2);
    EXPECT_EQ(names_in(scratch_.path()), (std::vector<std::string>{"originator", "receiver"}));
    return run;
  }

  // The "Errors Total" value of the final panel of a decoding run.
  static int errors_total(const RunResult& run) {
    const std::size_t at = run.out.rfind(" Errors Total ......");
    return at == std::string::npos ? -1 : std::stoi(run.out.substr(at + 20, 4));
  }

  support::TempDir scratch_;
  fs::path originator_ = scratch_.subdirectory("originator");
  fs::path receiver_ = scratch_.subdirectory("receiver");
  std::string original_ = "REPORT.TXT";  // the originator's file
  std::string base_ = "REPORT";          // the 8.3 base name under which its files travel
  std::string data_;
  RunResult answered_;  // the originator's last answer to a request
};

struct LossCase {
  const char* name;
  int lines_per_part;
  std::function<void(std::vector<PartFile>&)> loss;
  Ranges requested;
  bool damaged_corrections;
  std::vector<std::string> final_args;
};
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

// 300 lines (21,573 bytes: the last line holds 45) in parts of 50 or 60 lines.
const LossCase LOSS_CASES[] = {
    {"StretchAtTheStart",
     50,
     [](auto& parts) { lose_data_lines(parts, 50, 0, 14); },
     {{0, 14}},
     false,
     {"report.c01"}},
    {"StretchInTheMiddle",
     50,
     [](auto& parts) { lose_data_lines(parts, 50, 120, 140); },
     {{120, 140}},
     false,
     {"report.c01"}},
    {"StretchAtTheEnd",
     50,
     [](auto& parts) { lose_data_lines(parts, 50, 290, 299); },
     {{290, 299}},
     false,
     {"report.c01"}},
    {"StretchesInSeveralPlaces",
     60,
     [](auto& parts) {
       lose_data_lines(parts, 60, 260, 262);
       lose_data_lines(parts, 60, 150, 170);
       lose_data_lines(parts, 60, 77, 77);
       lose_data_lines(parts, 60, 5, 6);
     },
     {{5, 6}, {77, 78}, {150, 170}, {260, 262}},
     false,
     {"report"}},
    {"WholePartFile",
     50,
     [](auto& parts) { parts.erase(parts.begin() + 2); },
     {{100, 149}},
     false,
     {"report.c01"}},
    {"CorrectionFilesDamagedOnTheWay",
     50,
     [](auto& parts) {
       lose_data_lines(parts, 50, 200, 249);
       lose_data_lines(parts, 50, 30, 40);
     },
     {{30, 40}, {200, 249}},
     true,
     {"report.c01"}},
};

class RoundTripLoss : public RoundTrip, public ::testing::WithParamInterface<LossCase> {};

TEST_P(RoundTripLoss, CorrectionFilesRestoreTheFile) {
  const LossCase& c = GetParam();
  std::vector<PartFile> parts = encode(300 * codec::PAYLOAD_BYTES - 27, c.lines_per_part);
  c.loss(parts);
  write_parts(receiver_, parts);
  expect_request({"report"}, c.requested);
  std::vector<PartFile> corrections = answer();
  if (c.damaged_corrections) {
    // One character of each of the first four data lines of every correction file, in the
    // content columns (a damaged check character is a known exception): altered, doubled, a
    // random byte added, and lost.
    Channel channel(99);
    for (PartFile& part : corrections) {
      ASSERT_GE(part.lines.size(), 9u);
      for (std::size_t k = 0; k < 4; ++k) {
        std::string& line = part.lines[1 + k];
        CharHit hit;
        do {
          hit = channel.random_hit(ALL_CHAR_DAMAGES[k], line);
        } while (hit.column >= codec::CHECK_COLUMN);
        apply_hit(line, hit);
      }
    }
  }
  write_parts(receiver_, corrections);
  const RunResult run = expect_restored(c.final_args);
  // Every damaged line was repaired, and nothing else went wrong.
  EXPECT_EQ(errors_total(run), c.damaged_corrections ? 4 * int(corrections.size()) : 0) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Losses, RoundTripLoss, ::testing::ValuesIn(LOSS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// When no line at all arrives, the request names the whole file twice (once from the run and
// once more for the catastrophic case); the originator answers it all the same.
TEST_F(RoundTrip, FileOfWhichNoLineArrivedIsRequestedWholeAndRestored) {
  for (const std::size_t size : {std::size_t{1000}, std::size_t{30}}) {
    SCOPED_TRACE(size);
    std::vector<PartFile> parts = encode(size, 10);
    const long last =
        static_cast<long>((size + codec::PAYLOAD_BYTES - 1) / codec::PAYLOAD_BYTES - 1);
    lose_data_lines(parts, 10, 0, last);
    write_parts(receiver_, parts);
    expect_request({"report"}, {{0, last}, {0, last}});
    write_parts(receiver_, answer());
    expect_restored({"report.c01"});
    for (const fs::path& dir : {originator_, receiver_}) {
      for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    }
  }
}

// More than 8192 blocks: the requested lines lie further apart than a sequence value can
// reach, so the correction job opens a second correction part before that.
TEST_F(RoundTrip, FileOfMoreThan8192LinesIsCorrectedAcrossTwoCorrectionParts) {
  constexpr int LINES_PER_PART = parts::MAX_LINES_PER_PART;
  std::vector<PartFile> parts = encode(8300 * codec::PAYLOAD_BYTES, LINES_PER_PART);
  ASSERT_EQ(parts.size(), 2u);
  lose_data_lines(parts, LINES_PER_PART, 8250, 8260);
  lose_data_lines(parts, LINES_PER_PART, 10, 20);
  write_parts(receiver_, parts);
  expect_request({"REPORT"}, {{10, 20}, {8250, 8260}});
  const std::vector<PartFile> corrections = answer();
  ASSERT_EQ(corrections.size(), 2u);
  EXPECT_EQ(text_of(corrections[1].lines[0]).substr(52, 7), "000203A");  // starts at line 8250
  write_parts(receiver_, corrections);
  expect_restored({"REPORT.C01"});
}

// A name that does not fit 8.3 travels as LONGFILE.TXT; the originator's file keeps its long
// name, under which the request is answered.
TEST_F(RoundTrip, LongNamedFileIsCorrectedUnderItsDosName) {
  original_ = "longfilename.txt";
  base_ = "LONGFILE";
  std::vector<PartFile> parts = encode(100 * 72, 50);
  lose_data_lines(parts, 50, 60, 64);
  write_parts(receiver_, parts);
  expect_request({"longfile"}, {{60, 64}});
  write_parts(receiver_, answer("longfile.err"));
  EXPECT_NE(answered_.out.find(
                "Name  'longfilename.txt'  does not fit 8.3 and is taken as  'LONGFILE.TXT'."),
            std::string::npos)
      << answered_.out;
  expect_restored({"longfile.c01"});
}

// The originator answers in a zone without summer time (or after the clocks went back): the
// untouched file shows a date an hour earlier than its parts carry, and the receiver still
// takes the corrections beside its parts.
TEST_F(RoundTrip, RequestAnsweredAfterTheClocksChangedRestoresTheFile) {
  const support::TimeZone summer("CET-1CEST,M3.5.0,M10.5.0/3");  // sample_time is in May
  std::vector<PartFile> parts = encode(100 * 72, 50);
  lose_data_lines(parts, 50, 10, 12);
  write_parts(receiver_, parts);
  expect_request({"report"}, {{10, 12}});
  {
    const support::TimeZone winter("CET-1");
    write_parts(receiver_, answer());
  }
  EXPECT_NE(answered_.out.find("The dates of  'REPORT.TXT'  and  'REPORT.ERR'  differ by one "
                               "hour: taken as a change of daylight-saving time."),
            std::string::npos)
      << answered_.out;
  expect_restored({"report.c01"});
}

// Two copies of the same parts, damaged in different places, arrive from two mailboxes; one is
// renamed to REPORT.C01, ... and both are merged into REPORT.L00 with a request for what neither
// holds. The merged file, renamed REPORT.L01, and the answer to the request give the file back.
TEST_F(RoundTrip, MergeOfTwoDamagedCopiesThenCorrection) {
  std::vector<PartFile> first = encode(300 * codec::PAYLOAD_BYTES - 27, 50);
  std::vector<PartFile> second = first;
  lose_data_lines(first, 50, 100, 130);
  lose_data_lines(first, 50, 10, 12);
  first[4].lines[7].erase(30, 1);
  lose_data_lines(second, 50, 120, 160);
  lose_data_lines(second, 50, 280, 299);
  second[1].lines[3][50] ^= 0x21;
  for (PartFile& part : second) part.name[7] = 'C';  // REName REPORT.L* REPORT.C*
  write_parts(receiver_, first);
  write_parts(receiver_, second);

  const RunResult merge = run_korvex(receiver_, {"report.c01", "-m"});
  EXPECT_EQ(merge.code, 1) << merge.out << merge.err;
  EXPECT_FALSE(fs::exists(receiver_ / "REPORT.TXT"));
  ASSERT_TRUE(fs::exists(receiver_ / "REPORT.L00"));
  EXPECT_EQ(requested_ranges(receiver_ / "REPORT.ERR"), (Ranges{{120, 130}}));

  for (const PartFile& part : first) fs::remove(receiver_ / part.name);
  for (const PartFile& part : second) fs::remove(receiver_ / part.name);
  fs::rename(receiver_ / "REPORT.L00", receiver_ / "REPORT.L01");
  std::vector<PartFile> corrections = answer();
  write_parts(receiver_, corrections);
  expect_restored({"report.c01"});
}

}  // namespace
}  // namespace korvex::e2e
