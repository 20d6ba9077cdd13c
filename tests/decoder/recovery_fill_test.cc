// Decoding runs beside recovery files: lost lines rebuilt, the request cut down to what the code
// still needs, recovery files that must not be used, and the digest that proves the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_format.h"
#include "decoder/decode_fixture.h"
#include "decoder/decode_harness.h"
#include "encoder/correction_job.h"
#include "encoder/encode_job.h"
#include "parts/header_line.h"
#include "platform/dos_time.h"
#include "recovery/manifest.h"
#include "support/captured_console.h"
#include "support/part_file_reader.h"
#include "support/part_sequence.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex::decoder::testing {
namespace {

using support::Range;
using support::TempDir;

// 2,000 data lines in 20 parts of 100; at 10 percent 200 recovery lines in REPORT.R01 and
// REPORT.R02, dealt over 9 stripes: every stripe has 22 or 23 recovery shards.
constexpr int LINES = 2000;
constexpr int LINES_PER_PART = 100;
const std::string DATA = support::sample_bytes(LINES * codec::PAYLOAD_BYTES - 5, 11);

void encode_here(int percent) {
  support::write_file("REPORT.TXT", DATA);
  support::CapturedConsole console;
  encoder::EncodeJob job{.full_path = "REPORT.TXT",
                         .data_name = "REPORT.TXT",
                         .base_name = "REPORT",
                         .lines_per_part = LINES_PER_PART,
                         .recovery_percent = percent};
  ASSERT_EQ(encoder::encode_file(job, console.console()), parts::ExitCode::SUCCESS)
      << console.err();
  std::filesystem::remove("REPORT.TXT");
}

// The lines of a part file, each with its "\n" (the CR before it dropped).
std::vector<std::string> lines_of(const std::string& name) {
  return split_lines(support::read_file(name));
}

void write_lines(const std::string& name, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line;
  support::write_file(name, bytes);
}

std::string part_name(char letter, int number) {
  char name[16];
  std::snprintf(name, sizeof name, "REPORT.%c%02X", letter, number);
  return name;
}

// Removes the data lines of the parts for which `lost` holds (their line numbers).
void lose_data_lines(const std::function<bool(int)>& lost) {
  for (int part = 1; part <= LINES / LINES_PER_PART; ++part) {
    const std::vector<std::string> lines = lines_of(part_name('L', part));
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int line = (part - 1) * LINES_PER_PART + int(i) - 1;  // line 0 is the header
      const bool data = i >= 1 && i <= LINES_PER_PART;
      if (!data || !lost(line)) kept.push_back(lines[i]);
    }
    write_lines(part_name('L', part), kept);
  }
}

// A sealed text line: the text with the lead group and check characters of its sequence value.
std::string text_line(const std::string& text, std::uint16_t sequence) {
  std::uint8_t buffer[codec::LINE_BUFFER_SIZE] = {};
  parts::build_text_line(text.data(), static_cast<int>(text.size()), sequence, buffer);
  return std::string(reinterpret_cast<const char*>(buffer), codec::LINE_LENGTH);
}

// Replaces line `index` of every recovery file (1: the parameters, 2: the digest) by `line`.
// The manifest stands after the header and again before the trailer (which the three end lines
// follow): both copies are replaced.
void replace_manifest_line(int index, const std::string& line, int only_file = 0) {
  constexpr std::size_t AFTER_COPY = 1 + 3;  // the trailer and the end lines
  for (int file = 1; file <= 2; ++file) {
    if (only_file != 0 && file != only_file) continue;
    std::vector<std::string> lines = lines_of(part_name('R', file));
    lines[std::size_t(index)] = line;
    lines[lines.size() - AFTER_COPY - recovery::MANIFEST_LINES - 1 + std::size_t(index)] = line;
    write_lines(part_name('R', file), lines);
  }
}

std::string digest_line_with_last_digit(char digit) {
  std::string text = support::read_part(support::read_file("REPORT.R01"), codec::LineMode::TEXT)
                         .lines.at(1)
                         .payload;
  text.back() = digit == text.back() ? char(digit ^ 1) : digit;
  return text_line(text, recovery::DIGEST_SEQUENCE);
}

// The parameters line of the same file encoded with -r 20: 400 recovery lines in 10 stripes.
std::string parameters_line_of_20_percent() {
  return text_line(" KORVEX RECOVERY V1 RS-CAUCHY-GF256 N=0002000 M=0000400 S=0010 R=20 B=72",
                   recovery::PARAMETERS_SEQUENCE);
}

bool every_thirteenth(int line) { return line % 13 == 5; }

class RecoveryFill : public ::testing::Test {
 protected:
  void SetUp() override { encode_here(10); }
  TempDir dir_{TempDir::MAKE_CURRENT};
};

void expect_restored(const DecodeOutcome& outcome, const std::string& row) {
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(support::read_file("REPORT.TXT"), DATA);
  EXPECT_FALSE(std::filesystem::exists("REPORT.ERR"));
  EXPECT_NE(outcome.out.find(row), std::string::npos) << outcome.out;
}

// 154 single lines lost, 17 or 18 of every stripe: 154 gaps, more than a request can ask for,
// all rebuilt from the recovery files as they arrived in each of these ways.
struct Arrival {
  const char* name;
  std::function<void()> arrange;
  std::function<bool(int)> lost;
  const char* row;
};

void PrintTo(const Arrival& arrival, std::ostream* out) { *out << arrival.name; }

class RecoveryArrival : public RecoveryFill, public ::testing::WithParamInterface<Arrival> {};

TEST_P(RecoveryArrival, LostLinesAreRebuiltAndTheFileProved) {
  GetParam().arrange();
  lose_data_lines(GetParam().lost);
  expect_restored(decode_here(), GetParam().row);
}

const Arrival ARRIVALS[] = {
    {"AsSent", [] {}, every_thirteenth,
     " Recovery Lines .... 200  Lines Recovered ....... 154  File Digest  verified\n"},
    {"UnderMailClientNames",
     [] {
       std::filesystem::rename("REPORT.R01", "report.r01.txt");
       std::filesystem::rename("REPORT.R02", "REPORT (1).R02");
     },
     every_thirteenth,
     " Recovery Lines .... 200  Lines Recovered ....... 154  File Digest  verified\n"},
    {"RecoveryLinesLostACharacter",
     [] {
       for (int file = 1; file <= 2; ++file) {
         std::vector<std::string> lines = lines_of(part_name('R', file));
         for (std::size_t i = 3; i < 3 + LINES_PER_PART; i += 10) lines[i].erase(40, 1);
         write_lines(part_name('R', file), lines);
       }
     },
     every_thirteenth,
     " Recovery Lines .... 200  Lines Recovered ....... 154  File Digest  verified\n"},
    // The manifest comes with the second file; 50 lines lost, 5 or 6 a stripe, 11 or 12 spare.
    {"FirstRecoveryFileLost", [] { std::filesystem::remove("REPORT.R01"); },
     [](int line) { return line % 40 == 7; },
     " Recovery Lines .... 100  Lines Recovered .......  50  File Digest  verified\n"},
};

INSTANTIATE_TEST_SUITE_P(RecoveryFill, RecoveryArrival, ::testing::ValuesIn(ARRIVALS));

// Without them the same loss asks for its gaps, joined into the ranges a request holds.
TEST_F(RecoveryFill, WithoutTheRecoveryFilesTheSameLossIsRequested) {
  std::filesystem::remove("REPORT.R01");
  std::filesystem::remove("REPORT.R02");
  lose_data_lines(every_thirteenth);
  const DecodeOutcome outcome = decode_here();
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_NE(outcome.out.find("gaps joined into the  100  ranges"), std::string::npos)
      << outcome.out;
  EXPECT_EQ(support::requested_ranges(support::read_file("REPORT.ERR")).size(), 100u);
  EXPECT_EQ(outcome.out.find("Recovery Lines"), std::string::npos);
}

// A lost first part: its header is rebuilt from the next part's, its lines from the recovery
// files. Where every part's header was lost too, a recovery file's header gives it.
TEST_F(RecoveryFill, ALostFirstPartIsRebuilt) {
  std::filesystem::remove("REPORT.L01");
  DecodeOutcome outcome = decode_here();
  expect_restored(outcome,
                  " Recovery Lines .... 200  Lines Recovered ....... 100  File Digest  verified\n");
  EXPECT_NE(outcome.err.find("File  'REPORT.L01'  not found; its header rebuilt from the header "
                             "of  'REPORT.L02'"),
            std::string::npos)
      << outcome.err;

  std::filesystem::remove("REPORT.TXT");
  for (int part = 2; part <= LINES / LINES_PER_PART; ++part) {
    std::vector<std::string> lines = lines_of(part_name('L', part));
    lines[0] = "header lost\n";
    write_lines(part_name('L', part), lines);
  }
  outcome = decode_here();
  expect_restored(outcome,
                  " Recovery Lines .... 200  Lines Recovered ....... 100  File Digest  verified\n");
  EXPECT_NE(outcome.err.find("rebuilt from the header of  'REPORT.R01'"), std::string::npos)
      << outcome.err;
}

// A recovery file saved under a part's name is not read as that part (its recovery lines taken
// for data lines gave a file of other bytes, said restored): the part is missing, and where the
// recovery files under their own names cover it, rebuilt from them.
TEST_F(RecoveryFill, ARecoveryFileUnderAPartsNameIsNotReadAsThatPart) {
  std::filesystem::remove("REPORT.L01");
  std::filesystem::copy_file("REPORT.R01", "REPORT.L01");
  DecodeOutcome outcome = decode_here();
  expect_restored(outcome,
                  " Recovery Lines .... 200  Lines Recovered ....... 100  File Digest  verified\n");
  EXPECT_NE(outcome.err.find("'REPORT.L01'  holds  'REPORT.R01'; it is not read as the other"),
            std::string::npos)
      << outcome.err;

  // Both recovery files under parts' names, none under its own: parts 1 and 3 are missing. The
  // recovery files are read where they were found (all 200 recovery lines), and the request asks
  // only for what they cannot rebuild.
  std::filesystem::remove("REPORT.TXT");
  std::filesystem::rename("REPORT.R02", "REPORT.L03");
  std::filesystem::remove("REPORT.R01");
  outcome = decode_here();
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_FALSE(std::filesystem::exists("REPORT.TXT"));
  EXPECT_EQ(support::requested_ranges(support::read_file("REPORT.ERR")),
            (std::vector<Range>{{0, 1}}));
  EXPECT_NE(outcome.err.find("'REPORT.L03'  holds  'REPORT.R02'"), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.out.find(" Recovery Lines .... 200  Lines Recovered ....... 177"),
            std::string::npos)
      << outcome.out;
}

// The one recovery file of a transfer saved under the name of its lost first part: the run
// holds the lines for it and rebuilds what it can of the part from it (its 100 lines are dealt
// over all stripes: 64 of the 100 lost), asking for the rest.
TEST_F(RecoveryFill, TheOnlyRecoveryFileUnderTheLostFirstPartsNameIsReadAsOne) {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::filesystem::remove(entry.path());
  }
  encode_here(50);  // 1,000 recovery lines: REPORT.R01 to REPORT.R10
  for (int file = 2; file <= 10; ++file) std::filesystem::remove(part_name('R', file));
  std::filesystem::remove("REPORT.L01");
  std::filesystem::rename("REPORT.R01", "REPORT.L01");
  const DecodeOutcome outcome = decode_here();
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_NE(outcome.out.find(
                " Recovery Lines .... 100  Lines Recovered .......  64  File Digest  not checked"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.out.find("'REPORT.R01'  read from  'REPORT.L01'."), std::string::npos)
      << outcome.err;
}

// A part and a recovery file saved under each other's names: each is read as what it holds.
TEST_F(RecoveryFill, APartAndARecoveryFileUnderEachOthersNames) {
  std::filesystem::rename("REPORT.L02", "SWAP");
  std::filesystem::rename("REPORT.R02", "REPORT.L02");
  std::filesystem::rename("SWAP", "REPORT.R02");
  lose_data_lines([](int line) { return line >= 400 && line < 420; });  // in REPORT.L05
  const DecodeOutcome outcome = decode_here();
  expect_restored(outcome,
                  " Recovery Lines .... 200  Lines Recovered .......  20  File Digest  verified\n");
  EXPECT_NE(outcome.out.find("'REPORT.L02'  read from  'REPORT.R02'."), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("'REPORT.R02'  read from  'REPORT.L02'."), std::string::npos)
      << outcome.out;
}

TEST_F(RecoveryFill, WithNothingLostTheDigestIsStillVerified) {
  expect_restored(decode_here(),
                  " Recovery Lines ....   0  Lines Recovered .......   0  File Digest  verified\n");
}

// Every fifth line lost: 400 lines, 44 or 45 of every stripe, twice what it can rebuild. The
// request asks for what the code lacks, 22 or 23 lines a stripe, not for all 400; they lie apart,
// so the ranges are joined to fit a request; the answer and the recovery files complete the
// file.
TEST_F(RecoveryFill, BeyondTheCodeTheRequestAsksOnlyForWhatItLacks) {
  lose_data_lines([](int line) { return line % 5 == 2; });
  const DecodeOutcome first = decode_here();
  ASSERT_EQ(first.code, 1) << first.err;
  EXPECT_FALSE(std::filesystem::exists("REPORT.TXT"));
  EXPECT_NE(first.out.find(" Lines Recovered .......   0  File Digest  not checked\n"),
            std::string::npos)
      << first.out;
  const std::vector<Range> ranges = support::requested_ranges(support::read_file("REPORT.ERR"));
  EXPECT_EQ(ranges.size(), 100u);
  int asked = 0;
  int lost_asked = 0;
  for (const Range& range : ranges) {
    asked += range.last - range.first + 1;
    for (int line = range.first; line <= range.last; ++line) lost_asked += line % 5 == 2;
  }
  // At least what the stripes lack (9 stripes, 44 or 45 lost, 22 or 23 spare), about half the
  // lost lines: the first ones, which lie closest together (lines 2 to 987), with the lines
  // between them that the ranges join.
  EXPECT_GE(lost_asked, 9 * 22 - 9);
  EXPECT_LE(lost_asked, 200);
  EXPECT_LT(asked, 1000);

  // The originator answers the request from the file itself, with the date that the request
  // names (written again now, it could fall into the next two seconds of the stamp clock).
  {
    TempDir origin;
    support::write_file(origin.file("REPORT.TXT"), DATA);
    ASSERT_TRUE(platform::set_file_dos_stamp(
        origin.file("REPORT.TXT"),
        support::read_part(support::read_file("REPORT.ERR"), codec::LineMode::TEXT)
            .header.file_stamp));
    std::filesystem::copy_file("REPORT.ERR", origin.file("REPORT.ERR"));
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(origin.path());
    support::CapturedConsole console;
    encoder::CorrectionJob job{
        .request_name = "REPORT.ERR",
        .request = std::move(*platform::LineReader::open("REPORT.ERR", 8192)),
        .data_directory = ""};
    const parts::ExitCode answered = encoder::answer_request(job, console.console());
    std::filesystem::current_path(here);
    ASSERT_EQ(answered, parts::ExitCode::SUCCESS) << console.err();
    for (const auto& entry : std::filesystem::directory_iterator(origin.path())) {
      if (entry.path().extension().string().starts_with(".C")) {
        std::filesystem::copy_file(entry.path(), entry.path().filename());
      }
    }
  }
  const DecodeOutcome second = decode_here();
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(support::read_file("REPORT.TXT"), DATA);
  EXPECT_NE(second.out.find("File Digest  verified\n"), std::string::npos) << second.out;
}

// Not one line taken: the whole file is asked for, as without recovery files.
TEST_F(RecoveryFill, ARunThatTookNoLineAsksForTheWholeFile) {
  for (int part = 1; part <= LINES / LINES_PER_PART; ++part) {
    std::vector<std::string> lines = lines_of(part_name('L', part));
    for (std::size_t i = 1; i <= LINES_PER_PART; ++i) lines[i] = std::string(80, 'x') + "\n";
    write_lines(part_name('L', part), lines);
  }
  const DecodeOutcome outcome = decode_here();
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  const std::vector<Range> whole = {{0, LINES - 1}, {0, LINES - 1}};
  EXPECT_EQ(support::requested_ranges(support::read_file("REPORT.ERR")), whole);
}

// Recovery files that may not be used: the run says why and asks for the lost lines as a run
// without them does.
struct Unusable {
  const char* name;
  std::function<void()> spoil;
  const char* message;
};

void PrintTo(const Unusable& c, std::ostream* out) { *out << c.name; }

class UnusableRecovery : public RecoveryFill, public ::testing::WithParamInterface<Unusable> {};

TEST_P(UnusableRecovery, TheLostLinesAreRequested) {
  GetParam().spoil();
  lose_data_lines([](int line) { return line >= 500 && line < 520; });
  const DecodeOutcome outcome = decode_here();
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_FALSE(std::filesystem::exists("REPORT.TXT"));
  const std::vector<Range> all_lost = {{500, 519}};
  EXPECT_EQ(support::requested_ranges(support::read_file("REPORT.ERR")), all_lost);
  EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
}

const Unusable UNUSABLE[] = {
    {"OfAnotherVersionOfTheFile",
     [] {
       for (int file = 1; file <= 2; ++file) {
         const std::string name = part_name('R', file);
         parts::PartHeader header = support::read_part(support::read_file(name)).header;
         std::vector<std::string> lines = lines_of(name);
         header.file_stamp += 2;
         lines[0] = header_line(header) + "\n";
         write_lines(name, lines);
       }
     },
     "'REPORT.R01'  belongs to another version of  'REPORT.TXT'"},
    // Sealed, so that the line checks pass: the parameters of a file ten times as long.
    {"ForgedParameters",
     [] {
       replace_manifest_line(
           1, text_line(" KORVEX RECOVERY V1 RS-CAUCHY-GF256 N=0020000 M=0002000 S=0087 R=10 B=72",
                        recovery::PARAMETERS_SEQUENCE) +
                  "\n");
     },
     "carry no readable manifest; they were not used"},
    {"ParametersThatDisagree",
     [] { replace_manifest_line(1, parameters_line_of_20_percent() + "\n", 2); },
     "carry different manifests; they were not used"},
    // Either may be the file that does not belong: neither rebuilds a line.
    {"DigestsThatDisagree",
     [] { replace_manifest_line(2, digest_line_with_last_digit('0') + "\n", 2); },
     "'REPORT.R01'  and  'REPORT.R02'  carry different digests; none of them rebuilds a line"},
    // Sealed recovery lines of other bytes and no digest: the spare shards of every stripe show
    // that they do not fit the lines received.
    {"RecoveryLinesThatDoNotFit",
     [] {
       replace_manifest_line(2, text_line(" SHA256 lost", recovery::DIGEST_SEQUENCE) + "\n");
       for (int file = 1; file <= 2; ++file) {
         std::vector<std::string> lines = lines_of(part_name('R', file));
         for (int i = 0; i < LINES_PER_PART; ++i) {
           lines[std::size_t(3 + i)] = support::payload_line(
               support::sample_bytes(codec::PAYLOAD_BYTES, 77 + i + file), std::uint16_t(i));
         }
         write_lines(part_name('R', file), lines);
       }
     },
     "disagree with the lines received in  9  stripes: their lost lines are not rebuilt but "
     "asked for"},
};

INSTANTIATE_TEST_SUITE_P(RecoveryFill, UnusableRecovery, ::testing::ValuesIn(UNUSABLE));

// REPORT.R01 alone: every stripe loses as many lines as it has recovery shards, so that no shard
// is left over to check what is rebuilt. Without a digest the run says that nothing proved them.
TEST_F(RecoveryFill, RebuiltLinesThatNothingChecksAreSaidSo) {
  std::filesystem::remove("REPORT.R02");
  constexpr int STRIPES = 9;
  int shards[STRIPES] = {};
  for (int j = 0; j < LINES_PER_PART; ++j) ++shards[(LINES + j) % STRIPES];
  lose_data_lines([&](int line) { return line / STRIPES < shards[line % STRIPES]; });
  for (const bool digest : {true, false}) {
    SCOPED_TRACE(digest ? "with its digest" : "digest lost");
    if (!digest) {
      replace_manifest_line(2, text_line(" SHA256 lost", recovery::DIGEST_SEQUENCE) + "\n", 1);
    }
    const DecodeOutcome outcome = decode_here();
    expect_restored(outcome, digest ? "Lines Recovered ....... 100  File Digest  verified\n"
                                    : "Lines Recovered ....... 100  File Digest  not received\n");
    EXPECT_EQ(outcome.err.find("100  rebuilt lines are not proven: no digest arrived") !=
                  std::string::npos,
              !digest)
        << outcome.err;
    std::filesystem::remove("REPORT.TXT");
  }
}

// A file whose digest is not the manifest's is never called restored, whether the recovery files
// rebuilt lines of it or not.
TEST_F(RecoveryFill, AFileThatFailsItsDigestIsNotWritten) {
  replace_manifest_line(2, digest_line_with_last_digit('0') + "\n");
  for (const bool lines_lost : {false, true}) {
    SCOPED_TRACE(lines_lost ? "lines rebuilt" : "nothing lost");
    if (lines_lost) lose_data_lines(every_thirteenth);
    const DecodeOutcome outcome = decode_here();
    EXPECT_EQ(outcome.code, static_cast<int>(parts::ExitCode::DIGEST_MISMATCH)) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists("REPORT.TXT"));
    EXPECT_FALSE(std::filesystem::exists("REPORT.ERR"));
    EXPECT_NE(outcome.out.find("File Digest  DIFFERS\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("is not the file that was sent"), std::string::npos) << outcome.err;
  }
}

// Recovery files whose parameters disagree are not used to rebuild, but the digests they carry
// still decide: a file that has none of them is not written.
TEST_F(RecoveryFill, TheDigestIsCheckedWhenTheParametersDisagree) {
  replace_manifest_line(2, digest_line_with_last_digit('0') + "\n");
  replace_manifest_line(1, parameters_line_of_20_percent() + "\n", 2);
  const DecodeOutcome outcome = decode_here();
  EXPECT_EQ(outcome.code, static_cast<int>(parts::ExitCode::DIGEST_MISMATCH)) << outcome.err;
  EXPECT_FALSE(std::filesystem::exists("REPORT.TXT"));
}

}  // namespace
}  // namespace korvex::decoder::testing
