// Whole-program decoding runs: files encoded by the korvex executable, damaged by the test, and
// decoded again (alone, or with the correction files that answer the request).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decoder/decode_fixture.h"
#include "decoder/decode_harness.h"
#include "support/part_file_reader.h"
#include "support/program_run.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex::decoder::testing {
namespace {

using support::mtime_of;
using support::Range;
using support::requested_ranges;
using support::RunResult;
using support::sample_time;
using support::set_mtime;
using support::TempDir;

// Runs the executable in `dir` with `args` (separated by blanks), standard input from `keys`;
// writes beyond `file_size_limit` bytes fail, as on a full disk.
RunResult run_korvex(const TempDir& dir, const std::string& args, const std::string& keys = "",
                     rlim_t file_size_limit = RLIM_INFINITY) {
  support::RunOptions options;
  options.keys = keys;
  options.file_size_limit = file_size_limit;
  return support::run_korvex(dir.path(), support::arguments(args), options);
}

// REPORT.TXT of `size` bytes with the sample time, encoded into parts of `lines_per_part`.
std::string encode_sample(const TempDir& dir, std::size_t size, int lines_per_part) {
  const std::string data = support::sample_bytes(size, 21);
  dir.write("REPORT.TXT", data);
  set_mtime("REPORT.TXT", sample_time());
  const RunResult encode = run_korvex(dir, "REPORT.TXT -s " + std::to_string(lines_per_part));
  EXPECT_EQ(encode.code, 0) << encode.err;
  return data;
}

TEST(DecodeProgramTest, UndamagedPartsRestoreTheFileWithItsDateAndTime) {
  TempDir dir(TempDir::MAKE_CURRENT);
  write_table_file("KORVEX.OVL");
  const std::string data = encode_sample(dir, 30000, 100);  // 417 lines in five parts
  ASSERT_TRUE(dir.exists("REPORT.L05"));
  ASSERT_FALSE(dir.exists("REPORT.L06"));
  std::filesystem::rename("REPORT.TXT", "ORIGINAL");

  const RunResult decode = run_korvex(dir, "REPORT.L01");
  EXPECT_EQ(decode.code, 0) << decode.err;
  EXPECT_EQ(dir.read("REPORT.TXT"), data);
  EXPECT_EQ(mtime_of("REPORT.TXT"), sample_time());
  EXPECT_EQ(read_panel(decode.out), PanelValues{});
  EXPECT_NE(decode.out.find("Decoding from:   REPORT.L05        Line:   416  of   416\n"),
            std::string::npos)
      << decode.out;
  EXPECT_NE(decode.out.find("   File 'REPORT.TXT' restored. No unrecoverable errors found.\n\n"),
            std::string::npos);
  EXPECT_EQ(decode.out.find('\x1b'), std::string::npos);
  EXPECT_FALSE(dir.exists("REPORT.ERR"));
}

TEST(DecodeProgramTest, EmptyFileIsSentAsOnePartAndRestoredWithItsDateAndTime) {
  TempDir dir(TempDir::MAKE_CURRENT);
  encode_sample(dir, 0, 200);
  ASSERT_TRUE(dir.exists("REPORT.L01"));
  ASSERT_FALSE(dir.exists("REPORT.L02"));
  std::filesystem::rename("REPORT.TXT", "ORIGINAL");

  const RunResult decode = run_korvex(dir, "REPORT.L01");
  EXPECT_EQ(decode.code, 0) << decode.err;
  ASSERT_TRUE(dir.exists("REPORT.TXT"));
  EXPECT_EQ(dir.read("REPORT.TXT"), "");
  EXPECT_EQ(mtime_of("REPORT.TXT"), sample_time());
  EXPECT_NE(decode.out.find("   File 'REPORT.TXT' restored. No unrecoverable errors found.\n\n"),
            std::string::npos)
      << decode.out;
  EXPECT_FALSE(dir.exists("REPORT.ERR"));
}

TEST(DecodeProgramTest, LowerCasePartNamesAreDecodedFromANameWithoutExtension) {
  TempDir dir(TempDir::MAKE_CURRENT);
  const std::string data = encode_sample(dir, 5000, 30);
  std::filesystem::remove("REPORT.TXT");
  for (int k = 1; k <= 3; ++k) {
    const std::string name = "REPORT.L0" + std::to_string(k);
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    std::filesystem::rename(name, lower);
  }
  const RunResult decode = run_korvex(dir, "report");
  EXPECT_EQ(decode.code, 0) << decode.err;
  EXPECT_EQ(dir.read("REPORT.TXT"), data);
}

TEST(DecodeProgramTest, DamagedPartsAreRepairedCountedAndCompletedByCorrectionFiles) {
  TempDir dir(TempDir::MAKE_CURRENT);
  write_table_file("KORVEX.OVL");
  const std::string data = encode_sample(dir, 30000, 100);
  Sequence parts = Sequence::load(dir.path(), "REPORT", 'L');
  ASSERT_EQ(parts.parts().size(), 5u);
  parts.delete_char(10, 44);                       // a lost character
  parts.insert_char(20, 12, parts.line(20)[12]);   // a doubled one
  parts.flip_bits(30, 70, 0x81);                   // altered bits
  parts.repeat_lines(40, 41);                      // a stretch sent twice
  parts.drop_lines(150, 160);                      // a stretch lost
  parts.drop_lines(250, 250);                      // a line lost
  parts.parts().erase(parts.parts().begin() + 3);  // REPORT.L04: lines 300 to 399
  for (const std::string name :
       {"REPORT.L01", "REPORT.L02", "REPORT.L03", "REPORT.L04", "REPORT.L05"}) {
    std::filesystem::remove(name);
  }
  parts.write(dir.path());

  // The data file lies beside its parts: the user allows the overwrite, the decode fails, and
  // the file stays as it was.
  const RunResult first = run_korvex(dir, "REPORT.L01", "y");
  EXPECT_EQ(first.code, 1) << first.err;
  EXPECT_EQ(dir.read("REPORT.TXT"), data);
  PanelValues expected;
  expected.missing = 1;
  expected.duplicate = 1;
  expected.corrected = 1;
  expected.repetitions = 2;
  expected.gaps = 3;
  expected.total = 8;
  EXPECT_EQ(read_panel(first.out), expected) << first.out;
  EXPECT_EQ(requested_ranges(dir.read("REPORT.ERR")),
            (std::vector<Range>{{150, 160}, {250, 251}, {300, 399}}));
  EXPECT_NE(first.err.find("Retransmission Request File 'REPORT.ERR' generated."),
            std::string::npos);

  // The originator answers the request; the data file there is the one encoded.
  const RunResult answer = run_korvex(dir, "REPORT.ERR");
  ASSERT_EQ(answer.code, 0) << answer.out << answer.err;
  ASSERT_TRUE(dir.exists("REPORT.C01"));

  std::filesystem::rename("REPORT.TXT", "ORIGINAL");
  std::filesystem::remove("REPORT.ERR");
  const RunResult second = run_korvex(dir, "REPORT.C01");
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(dir.read("REPORT.TXT"), data);
  EXPECT_EQ(mtime_of("REPORT.TXT"), sample_time());
  EXPECT_NE(second.out.find("          and:   REPORT.C02        Line:   399\n"), std::string::npos)
      << second.out;
}

TEST(DecodeProgramTest, StalePartOfAnEarlierVersionIsNotTakenInButRequested) {
  TempDir dir(TempDir::MAKE_CURRENT);
  encode_sample(dir, 5000, 30);  // 70 lines in three parts
  const std::string stale = dir.read("REPORT.L02");
  // The file changes and is sent again; its new REPORT.L02 is lost, the old one lies there.
  const std::string data = support::sample_bytes(5000, 22);
  dir.write("REPORT.TXT", data);
  const std::time_t changed = sample_time() + 3600;
  set_mtime("REPORT.TXT", changed);
  ASSERT_EQ(run_korvex(dir, "REPORT.TXT -s 30", "y").code, 0);
  dir.write("REPORT.L02", stale);
  std::filesystem::rename("REPORT.TXT", "ORIGINAL");

  const RunResult first = run_korvex(dir, "REPORT.L01");
  EXPECT_EQ(first.code, 1) << first.err;
  EXPECT_NE(first.err.find("'REPORT.L02'  belongs to another version of  'REPORT.TXT' \a \n"),
            std::string::npos)
      << first.err;
  EXPECT_FALSE(dir.exists("REPORT.TXT"));
  EXPECT_EQ(requested_ranges(dir.read("REPORT.ERR")), (std::vector<Range>{{30, 59}}));

  // The originator answers with the lines of the new version.
  std::filesystem::rename("ORIGINAL", "REPORT.TXT");
  ASSERT_EQ(run_korvex(dir, "REPORT.ERR").code, 0);
  std::filesystem::rename("REPORT.TXT", "ORIGINAL");
  std::filesystem::remove("REPORT.ERR");
  const RunResult second = run_korvex(dir, "REPORT.C01");
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(dir.read("REPORT.TXT"), data);
  EXPECT_EQ(mtime_of("REPORT.TXT"), changed);
}

TEST(DecodeProgramTest, FailedWriteEndsWithExitFourteenAndKeepsTheExistingFile) {
  TempDir dir(TempDir::MAKE_CURRENT);
  encode_sample(dir, 30000, 100);
  dir.write("REPORT.TXT", "the file as it was");
  // Writes beyond 20 blocks of 512 bytes (the shell's "ulimit -f 20") fail, as on a full disk.
  const RunResult decode = run_korvex(dir, "REPORT.L01", "y", 20 * 512);
  EXPECT_EQ(decode.code, 14) << decode.out << decode.err;
  EXPECT_NE(decode.err.find("Presumably, Disk full. File 'REPORT.TXT' cannot be restored."),
            std::string::npos)
      << decode.err;
  EXPECT_EQ(dir.read("REPORT.TXT"), "the file as it was");
  for (const std::string& name : dir.names()) {
    EXPECT_NE(name[0], '.') << "left behind: " << name;
  }
}

TEST(DecodeProgramTest, MergeOfTwoDamagedSourcesIsDecodedAsAPartFile) {
  TempDir dir(TempDir::MAKE_CURRENT);
  const std::string data = encode_sample(dir, 20000, 100);  // 278 lines
  std::filesystem::remove("REPORT.TXT");
  // A second copy of the sequence, as if obtained from another mailbox, sent as NAME.Cxx.
  Sequence copy = Sequence::load(dir.path(), "REPORT", 'L');
  for (Part& part : copy.parts()) part.name[7] = 'C';
  copy.drop_lines(200, 210);
  copy.write(dir.path());
  Sequence primary = Sequence::load(dir.path(), "REPORT", 'L');
  primary.drop_lines(50, 60);
  primary.drop_lines(205, 206);
  primary.write(dir.path());

  const RunResult merge = run_korvex(dir, "REPORT.C01 -m");
  EXPECT_EQ(merge.code, 1) << merge.err;
  EXPECT_FALSE(dir.exists("REPORT.TXT"));
  EXPECT_EQ(requested_ranges(dir.read("REPORT.ERR")), (std::vector<Range>{{205, 206}}));
  ASSERT_TRUE(dir.exists("REPORT.L00"));

  // The merge file holds everything but lines 205 and 206.
  std::filesystem::rename("REPORT.L00", "MERGED.L01");
  const RunResult decode = run_korvex(dir, "MERGED.L01");
  EXPECT_EQ(decode.code, 1);
  EXPECT_EQ(read_panel(decode.out).gaps, 1u);
  EXPECT_EQ(requested_ranges(dir.read("MERGED.ERR")), (std::vector<Range>{{205, 206}}));
}

}  // namespace
}  // namespace korvex::decoder::testing
