// The built korvex executable with "-r": the percent refused as "-s" is, the parts the same with
// and without recovery files, the recovery files sound, and a decoder that passes them over
// whether the parts are whole or one is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/decode_verdict.h"
#include "parts/header_line.h"
#include "support/part_file_reader.h"
#include "support/temp_dir.h"

namespace korvex::e2e {
namespace {

class RecoveryRun : public ::testing::Test {
 protected:
  // A directory of its own under the test's temporary directory, with REPORT.TXT of `size`
  // bytes (seed 9) dated sample_time.
  fs::path directory_with_data(const std::string& name, std::size_t size) {
    const fs::path dir = temp_.subdirectory(name);
    data_ = sample_bytes(size, 9);
    write_file(dir / "REPORT.TXT", data_);
    set_mtime(dir / "REPORT.TXT", sample_time());
    return dir;
  }

  // The names in `dir`, sorted.
  static std::vector<std::string> names_in(const fs::path& dir) {
    return support::names_in(dir.string());
  }

  support::TempDir temp_;
  std::string data_;
};

TEST_F(RecoveryRun, PercentOutsideOneToFiftyIsRefusedAsLinesPerPartAre) {
  const fs::path dir = directory_with_data("refused", 5000);
  const std::vector<std::vector<std::string>> refused = {
      {"REPORT.TXT", "-r", "0"},
      {"REPORT.TXT", "-r", "51"},
      {"REPORT.TXT", "-r51"},
      {"-r", "x", "REPORT.TXT"},
      {"REPORT.TXT", "-s", "100", "-r", "-3"},
      {"REPORT.L01", "-r", "99"},  // tested whatever the job, as "-s" is
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args.back());
    const RunResult run = run_korvex(dir, args);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Illegal nn - choose value 1..50 \a \n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"REPORT.TXT"});
  }
  // A refused "-s" is said first.
  const RunResult both = run_korvex(dir, {"REPORT.TXT", "-r", "0", "-s", "5"});
  EXPECT_EQ(both.code, 1);
  EXPECT_EQ(both.err, "Illegal nnn - choose value 10..8192 \a \n");
}

// Encodes REPORT.TXT in `dir` with `args`, the files of an earlier encode removed first (the run
// would ask before it replaced them); returns the creation stamp of its parts.
std::uint32_t encode_in(const fs::path& dir, const std::vector<std::string>& args, RunResult& run) {
  for (const std::string& name : names_in(dir)) {
    if (name != "REPORT.TXT") fs::remove(dir / name);
  }
  run = run_korvex(dir, args);
  EXPECT_EQ(run.code, 0) << run.err;
  return support::read_part(read_file(dir / "REPORT.L01")).header.creation_stamp;
}

TEST_F(RecoveryRun, PartsAreByteIdenticalWithAndWithoutRecoveryFiles) {
  const fs::path plain = directory_with_data("plain", 40000);
  const fs::path with = directory_with_data("with", 40000);
  // Two runs in the same two seconds carry the same creation stamp; a run that crossed the
  // boundary is repeated.
  RunResult plain_run, with_run;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::uint32_t a = encode_in(plain, {"REPORT.TXT", "-s", "100"}, plain_run);
    const std::uint32_t b = encode_in(with, {"REPORT.TXT", "-s", "100", "-r", "10"}, with_run);
    if (a == b) break;
  }
  const std::vector<std::string> parts = {"REPORT.L01", "REPORT.L02", "REPORT.L03",
                                          "REPORT.L04", "REPORT.L05", "REPORT.L06"};
  std::vector<std::string> expected = parts;
  expected.push_back("REPORT.TXT");
  EXPECT_EQ(names_in(plain), expected);
  expected.insert(expected.end() - 1, "REPORT.R01");  // 556 data lines: 56 recovery lines
  EXPECT_EQ(names_in(with), expected);
  for (const std::string& name : parts) {
    EXPECT_EQ(read_file(with / name), read_file(plain / name)) << name;
  }
  // The same output, with one more line for the recovery file and the file named in the last.
  EXPECT_EQ(plain_run.err, "");
  EXPECT_EQ(with_run.err, "");
  std::string without = with_run.out;
  for (const std::string recovery_text :
       {"\nwriting  'REPORT.R01'  ....", " and 1 recovery file REPORT.R01"}) {
    const std::size_t at = without.find(recovery_text);
    ASSERT_NE(at, std::string::npos) << with_run.out;
    without.erase(at, recovery_text.size());
  }
  EXPECT_EQ(without, plain_run.out);
  EXPECT_TRUE(plain_run.out.ends_with(
      "   Send 6 parts REPORT.L01 to REPORT.L06, 8,280 bytes each at most.\n"))
      << plain_run.out;

  const support::ReadPart recovery = support::read_part(read_file(with / "REPORT.R01"));
  EXPECT_TRUE(recovery.well_formed) << recovery.fault;
  EXPECT_EQ(recovery.header.tag, "REC");
  EXPECT_EQ(recovery.header.file_name, "REPORT.TXT");
  EXPECT_EQ(recovery.trailer.sequence, 56);
}

TEST_F(RecoveryRun, TheDecoderFillsALostPartFromTheRecoveryFilesAndProvesTheFile) {
  const fs::path origin = directory_with_data("origin", 40000);
  RunResult encoded;
  encode_in(origin, {"REPORT.TXT", "-s", "100", "-r", "50"}, encoded);
  ASSERT_TRUE(fs::exists(origin / "REPORT.R03"));
  // The same parts decoded beside the recovery files and without them; in the second round the
  // third part is lost (REPORT.R03 has part number 3 in its header too, and is no part of it).
  for (const bool lost_part : {false, true}) {
    SCOPED_TRACE(lost_part ? "third part lost" : "all parts");
    RunResult runs[2];
    for (const bool with_recovery : {false, true}) {
      const fs::path dir = temp_.fresh_subdirectory(
          std::string(with_recovery ? "beside" : "alone") + (lost_part ? "-lost" : ""));
      for (const auto& entry : fs::directory_iterator(origin)) {
        const std::string name = entry.path().filename().string();
        const bool recovery_file = name.starts_with("REPORT.R");
        if (name == "REPORT.TXT" || (lost_part && name == "REPORT.L03") ||
            (recovery_file && !with_recovery)) {
          continue;
        }
        fs::copy_file(entry.path(), dir / name);
      }
      RunResult& run = runs[with_recovery];
      run = run_korvex(dir, {"REPORT.L01"});
      if (lost_part && !with_recovery) {
        EXPECT_EQ(run.code, 1) << run.err;
        const std::vector<support::Range> third_part = {{200, 299}};
        EXPECT_EQ(support::requested_ranges(read_file(dir / "REPORT.ERR")), third_part);
        EXPECT_FALSE(fs::exists(dir / "REPORT.TXT"));
      } else {
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(read_file(dir / "REPORT.TXT"), data_);
        EXPECT_FALSE(fs::exists(dir / "REPORT.ERR"));
      }
      EXPECT_EQ(fs::exists(dir / "REPORT.R01"), with_recovery);  // untouched, not removed
    }
    // Beside the recovery files the output is that of the run without them, with the recovery
    // row below the panel: the digest is checked whether lines were lost or not.
    const std::string row = lost_part ? " Recovery Lines .... 278  Lines Recovered ....... 100"
                                      : " Recovery Lines ....   0  Lines Recovered .......   0";
    EXPECT_NE(runs[1].out.find(row + "  File Digest  verified\n"), std::string::npos)
        << runs[1].out;
    if (!lost_part) {
      const std::size_t at = runs[1].out.find(row);
      std::string without = runs[1].out;
      if (at != std::string::npos) without.erase(at, without.find('\n', at) + 2 - at);
      EXPECT_EQ(without, runs[0].out);
      EXPECT_EQ(runs[1].err, runs[0].err);
    }
  }
}

}  // namespace
}  // namespace korvex::e2e
