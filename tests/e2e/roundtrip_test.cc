// The whole round trip between an originator and a receiver, each in a directory of its own:
// encode, damage on the way, decode with a request, correction files, decode again; and the
// merge of two damaged copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "e2e/decode_verdict.h"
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
  Sequence encode(std::size_t size, int lines_per_part) {
    Rng rng(size * 31 + static_cast<std::size_t>(lines_per_part));
    data_ = sample_bytes(rng, size);
    write_file(originator_ / original_, data_);
    set_mtime(originator_ / original_, sample_time());
    const RunResult run =
        run_korvex(originator_, {original_, "-s", std::to_string(lines_per_part)});
    EXPECT_EQ(run.code, 0) << run.err;
    return Sequence::load(originator_, base_, 'L');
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
  Sequence answer(const std::string& request = "report.err") {
    fs::copy_file(receiver_ / (base_ + ".ERR"), originator_ / (base_ + ".ERR"),
                  fs::copy_options::overwrite_existing);
    answered_ = run_korvex(originator_, {request});
    EXPECT_EQ(answered_.code, 0) << answered_.out << answered_.err;
    const Sequence corrections = Sequence::load(originator_, base_, 'C');
    EXPECT_NE(corrections.size(), 0u);
    for (const Part& part : corrections.parts()) {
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
  std::function<void(Sequence&)> loss;
  Ranges requested;
  bool damaged_corrections;
  std::vector<std::string> final_args;
};
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

// 300 lines (21,573 bytes: the last line holds 45) in parts of 50 or 60 lines.
const LossCase LOSS_CASES[] = {
    {"StretchAtTheStart",
     50,
     [](auto& parts) { parts.drop_lines(0, 14); },
     {{0, 14}},
     false,
     {"report.c01"}},
    {"StretchInTheMiddle",
     50,
     [](auto& parts) { parts.drop_lines(120, 140); },
     {{120, 140}},
     false,
     {"report.c01"}},
    {"StretchAtTheEnd",
     50,
     [](auto& parts) { parts.drop_lines(290, 299); },
     {{290, 299}},
     false,
     {"report.c01"}},
    {"StretchesInSeveralPlaces",
     60,
     [](auto& parts) {
       parts.drop_lines(260, 262);
       parts.drop_lines(150, 170);
       parts.drop_lines(77, 77);
       parts.drop_lines(5, 6);
     },
     {{5, 6}, {77, 78}, {150, 170}, {260, 262}},
     false,
     {"report"}},
    {"WholePartFile",
     50,
     [](Sequence& parts) { parts.parts().erase(parts.parts().begin() + 2); },
     {{100, 149}},
     false,
     {"report.c01"}},
    {"CorrectionFilesDamagedOnTheWay",
     50,
     [](auto& parts) {
       parts.drop_lines(200, 249);
       parts.drop_lines(30, 40);
     },
     {{30, 40}, {200, 249}},
     true,
     {"report.c01"}},
};

class RoundTripLoss : public RoundTrip, public ::testing::WithParamInterface<LossCase> {};

TEST_P(RoundTripLoss, CorrectionFilesRestoreTheFile) {
  const LossCase& c = GetParam();
  Sequence parts = encode(300 * codec::PAYLOAD_BYTES - 27, c.lines_per_part);
  c.loss(parts);
  parts.write(receiver_);
  expect_request({"report"}, c.requested);
  Sequence corrections = answer();
  if (c.damaged_corrections) {
    // One character of each of the first four data lines of every correction file, in the
    // content columns (a damaged check character is a known exception): altered, doubled, a
    // random byte added, and lost.
    Channel channel(99);
    for (Part& part : corrections.parts()) {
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
  corrections.write(receiver_);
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
    Sequence parts = encode(size, 10);
    const long last =
        static_cast<long>((size + codec::PAYLOAD_BYTES - 1) / codec::PAYLOAD_BYTES - 1);
    parts.drop_lines(0, last);
    parts.write(receiver_);
    expect_request({"report"}, {{0, last}, {0, last}});
    answer().write(receiver_);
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
  Sequence parts = encode(8300 * codec::PAYLOAD_BYTES, LINES_PER_PART);
  ASSERT_EQ(parts.size(), 2u);
  parts.drop_lines(8250, 8260);
  parts.drop_lines(10, 20);
  parts.write(receiver_);
  expect_request({"REPORT"}, {{10, 20}, {8250, 8260}});
  const Sequence corrections = answer();
  ASSERT_EQ(corrections.size(), 2u);
  EXPECT_EQ(text_of(corrections.parts()[1].lines[0]).substr(52, 7),
            "000203A");  // starts at line 8250
  corrections.write(receiver_);
  expect_restored({"REPORT.C01"});
}

// A name that does not fit 8.3 travels as LONGFILE.TXT; the originator's file keeps its long
// name, under which the request is answered.
TEST_F(RoundTrip, LongNamedFileIsCorrectedUnderItsDosName) {
  original_ = "longfilename.txt";
  base_ = "LONGFILE";
  Sequence parts = encode(100 * 72, 50);
  parts.drop_lines(60, 64);
  parts.write(receiver_);
  expect_request({"longfile"}, {{60, 64}});
  answer("longfile.err").write(receiver_);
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
  Sequence parts = encode(100 * 72, 50);
  parts.drop_lines(10, 12);
  parts.write(receiver_);
  expect_request({"report"}, {{10, 12}});
  {
    const support::TimeZone winter("CET-1");
    answer().write(receiver_);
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
  Sequence first = encode(300 * codec::PAYLOAD_BYTES - 27, 50);
  Sequence second = first;
  first.drop_lines(100, 130);
  first.drop_lines(10, 12);
  first.part(4).lines[7].erase(30, 1);
  second.drop_lines(120, 160);
  second.drop_lines(280, 299);
  second.part(1).lines[3][50] ^= 0x21;
  for (Part& part : second.parts()) part.name[7] = 'C';  // REName REPORT.L* REPORT.C*
  first.write(receiver_);
  second.write(receiver_);

  const RunResult merge = run_korvex(receiver_, {"report.c01", "-m"});
  EXPECT_EQ(merge.code, 1) << merge.out << merge.err;
  EXPECT_FALSE(fs::exists(receiver_ / "REPORT.TXT"));
  ASSERT_TRUE(fs::exists(receiver_ / "REPORT.L00"));
  EXPECT_EQ(requested_ranges(receiver_ / "REPORT.ERR"), (Ranges{{120, 130}}));

  for (const Part& part : first.parts()) fs::remove(receiver_ / part.name);
  for (const Part& part : second.parts()) fs::remove(receiver_ / part.name);
  fs::rename(receiver_ / "REPORT.L00", receiver_ / "REPORT.L01");
  answer().write(receiver_);
  expect_restored({"report.c01"});
}

}  // namespace
}  // namespace korvex::e2e
