// The built korvex run with the command lines a new user types: options after the name, in every
// form, that must reach the parts; and mistakes, each ended with its exit code and its words
// before any file is read or written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "parts/exit_code.h"
#include "parts/header_line.h"
#include "recovery/manifest.h"
#include "support/part_file_reader.h"
#include "support/program_run.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

constexpr int USAGE_ERROR = static_cast<int>(parts::ExitCode::USAGE_ERROR);
constexpr int NOT_FOUND = static_cast<int>(parts::ExitCode::NOT_FOUND);
constexpr const char* USAGE_LINE =
    "Usage: korvex [options] FILE [options]   ('korvex --help' lists the options)\n";

class CommandLineRun : public ::testing::Test {
 protected:
  int run(const std::string& args) {
    const support::RunResult result = support::run_korvex(dir_.path(), support::arguments(args));
    EXPECT_TRUE(result.exited()) << args;
    out_ = result.out;
    err_ = result.err;
    return result.code;
  }

  // Every file of the directory with its bytes.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir_.names()) files[name] = dir_.read(name);
    return files;
  }

  support::TempDir dir_;
  std::string out_, err_;
};

// A part file NOTES.L01 of notes.txt, for the decodes below.
std::string encoded_part() {
  support::TempDir dir;
  dir.write("notes.txt", support::sample_bytes(3000, 7));
  EXPECT_EQ(support::run_korvex(dir.path(), {"-q", "notes.txt"}).code, 0);
  return dir.read("NOTES.L01");
}

TEST_F(CommandLineRun, MistakesEndBeforeAnyFileIsTouched) {
  const std::string notes = support::sample_bytes(20'000, 3);
  const std::string part = encoded_part();
  const struct {
    const char* args;
    std::map<std::string, std::string> files;  // there before the run, and unchanged after it
    int code;
    std::vector<std::string> words;  // on standard error, in this order
  } cases[] = {
      {"notes.txt -r 10 -s 56 -x", {{"notes.txt", notes}}, USAGE_ERROR, {"'-x'", USAGE_LINE}},
      {"notes.txt -x", {{"notes.txt", notes}}, USAGE_ERROR, {"Unknown option  '-x'.", USAGE_LINE}},
      {"-x notes.txt", {{"notes.txt", notes}}, USAGE_ERROR, {"Unknown option  '-x'."}},
      {"notes.txt --bogus", {{"notes.txt", notes}}, USAGE_ERROR, {"'--bogus'"}},
      {"--frce notes.txt", {{"notes.txt", notes}}, USAGE_ERROR, {"'--frce'", USAGE_LINE}},
      {"-report.txt", {{"-report.txt", notes}}, USAGE_ERROR, {"'-report.txt'", "after '--'"}},
      {"notes.txt -s", {{"notes.txt", notes}}, USAGE_ERROR, {"'-s'  needs a value", "10 to 8192"}},
      {"notes.txt -r", {{"notes.txt", notes}}, USAGE_ERROR, {"'-r'  needs a value", "1 to 50"}},
      {"notes.txt --part-bytes", {{"notes.txt", notes}}, USAGE_ERROR, {"needs a value"}},
      {"notes.txt other.txt",
       {{"notes.txt", notes}, {"other.txt", "x"}},
       USAGE_ERROR,
       {"'other.txt'  is a second file name after  'notes.txt'", USAGE_LINE}},
      {"NOTES.C01 -m NOTES.L01",
       {{"NOTES.C01", part}, {"NOTES.L01", part}},
       USAGE_ERROR,
       {"second file name"}},
      {"-s 50", {{"notes.txt", notes}}, USAGE_ERROR, {"'-s'  given, but no file named"}},
      {"-m", {}, USAGE_ERROR, {"no file named"}},
      {"notes.txt -s 50 --part-bytes 5000",
       {{"notes.txt", notes}},
       USAGE_ERROR,
       {"both set the lines per part"}},
      // Values out of range keep exit code 1 and their words.
      {"notes.txt -s 9", {{"notes.txt", notes}}, 1, {"Illegal nnn - choose value 10..8192"}},
      {"notes.txt --lines=8193", {{"notes.txt", notes}}, 1, {"Illegal nnn"}},
      {"notes.txt -r=51", {{"notes.txt", notes}}, 1, {"Illegal nn - choose value 1..50"}},
      {"notes.txt --part-bytes 989",
       {{"notes.txt", notes}},
       1,
       {"Illegal --part-bytes - choose 990 or more (a part file of 10 lines)"}},
      {"notes.txt --part-bytes 1313 -r 5",
       {{"notes.txt", notes}},
       1,
       {"choose 1,314 or more (a recovery file of 10 lines)"}},
      // Each job says in its own words what it did not find.
      {"nothing.txt", {}, NOT_FOUND, {"'nothing.txt'  not found; nothing was encoded."}},
      {"nothing.err", {}, NOT_FOUND, {"'NOTHING.ERR'  not found, Correction file cannot"}},
      {"nothing", {}, NOT_FOUND, {"'NOTHING.L01'  not found in the current directory", "check"}},
      {"../job/friend/HOLIDAY_.L01",
       {},
       NOT_FOUND,
       {"'HOLIDAY_.L01'  not found in the current directory",
        "change to  '../job/friend/'  and run korvex there"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    for (const std::string& name : dir_.names()) std::filesystem::remove(dir_.file(name));
    for (const auto& [name, bytes] : c.files) dir_.write(name, bytes);
    EXPECT_EQ(run(c.args), c.code) << err_;
    std::size_t at = 0;
    for (const std::string& word : c.words) {
      at = err_.find(word, at);
      EXPECT_NE(at, std::string::npos) << word << "\n" << err_;
    }
    if (c.code == USAGE_ERROR) {
      EXPECT_EQ(out_, "");  // no banner: nothing but the two lines
      EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 2) << err_;
    }
    EXPECT_EQ(contents(), c.files);
  }
}

TEST_F(CommandLineRun, OptionsAfterTheNameInEveryFormReachTheParts) {
  constexpr std::size_t SIZE = 150 * codec::PAYLOAD_BYTES;
  const struct {
    const char* args;
    int lines;
    bool recovery;
  } cases[] = {
      {"notes.txt -r 10 -s 56", 56, true},
      {"notes.txt -s=56", 56, false},
      {"notes.txt --lines 56 -q", 56, false},
      {"-q notes.txt --lines=56 --recovery 5", 56, true},
      {"notes.txt -f -R10 -S56", 56, true},
      {"notes.txt --part-bytes 5000", 59, false},
      {"notes.txt --part-bytes=5000 -r 10", 55, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    for (const std::string& name : dir_.names()) std::filesystem::remove(dir_.file(name));
    dir_.write("notes.txt", support::sample_bytes(SIZE, 1));
    ASSERT_EQ(run(c.args), 0) << err_;
    EXPECT_EQ(err_, "");
    const support::ReadPart first = support::read_part(dir_.read("NOTES.L01"));
    EXPECT_EQ(first.header.lines_per_part, c.lines);
    EXPECT_EQ(first.lines.size(), static_cast<std::size_t>(c.lines));
    EXPECT_EQ(dir_.exists("NOTES.R01"), c.recovery);
    for (const std::string& name : dir_.names()) {
      if (name == "notes.txt") continue;
      EXPECT_LE(std::filesystem::file_size(dir_.file(name)),
                parts::part_file_bytes(
                    c.lines, name == "NOTES.R01" ? recovery::RECOVERY_FILE_EXTRA_LINES : 0))
          << name;
    }
  }
  // What --part-bytes chose is said, and -q leaves out the banner.
  EXPECT_NE(out_.find("--part-bytes: 55 lines per part, parts of at most 4,635 bytes,\n"
                      "recovery files of at most 4,959 bytes.\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(run("-q notes.txt -f"), 0);
  EXPECT_EQ(out_, "   File  'NOTES.TXT'  encoded.\n   Send 1 part NOTES.L01, 12,330 bytes.\n");
}

TEST_F(CommandLineRun, VersionHelpAndMergeWithoutACorrectionSequence) {
  for (const char* args : {"-V", "-v", "--version", "notes.txt -V"}) {
    EXPECT_EQ(run(args), 0) << args;
    EXPECT_EQ(out_, "korvex 1.02\n") << args;
    EXPECT_EQ(err_, "") << args;
  }
  // "-h" with a name shows the help pages, not a decode of the name.
  EXPECT_EQ(run("-h foo"), 0);
  EXPECT_NE(out_.find("Temporary Restrictions:"), std::string::npos);
  EXPECT_NE(out_.find("   Windows:  ren filename.L* filename.C*\n"), std::string::npos);
  EXPECT_EQ(out_.find("REName"), std::string::npos);
  EXPECT_TRUE(dir_.names().empty());

  // "-m" beside NAME.L01 decodes without merging and says why.
  dir_.write("NOTES.L01", encoded_part());
  EXPECT_EQ(run("-q -m notes.l01"), 0) << err_;
  EXPECT_NE(out_.find("Option -m merges only with NAME.C01; it is left out for  'notes.l01'.\n"),
            std::string::npos)
      << out_;
  EXPECT_TRUE(dir_.exists("NOTES.TXT"));
  EXPECT_FALSE(dir_.exists("NOTES.L00"));
}

}  // namespace
}  // namespace korvex
