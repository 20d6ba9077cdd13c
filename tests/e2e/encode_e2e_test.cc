// The built korvex executable run in a fresh directory with no standard input: usage, help,
// option "-s", the long options, the encode job's files, output and exit codes, and the
// correction job.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "encoder/request_writer.h"
#include "parts/header_line.h"
#include "platform/dos_time.h"
#include "support/part_file_reader.h"
#include "support/program_run.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using support::read_part;
using support::ReadLine;
using support::ReadPart;

class Korvex : public ::testing::Test {
 protected:
  // Runs the program with `args` (separated by blanks) and `keys` as standard input (none:
  // /dev/null); returns its exit code, keeps its output.
  int run(const std::string& args, const std::string& keys = "") {
    support::RunOptions options;
    options.keys = keys;
    const support::RunResult result =
        support::run_korvex(dir_.path(), support::arguments(args), options);
    EXPECT_TRUE(result.exited()) << "signal " << result.signal
                                 << (result.timed_out ? " (timed out)" : "");
    out_ = result.out;
    err_ = result.err;
    return result.code;
  }

  // The files of the directory.
  std::vector<std::string> files() { return dir_.names(); }

  support::TempDir dir_;
  std::string out_, err_;
};

TEST_F(Korvex, UsageHelpAndIllegalLinesPerPart) {
  EXPECT_EQ(run(""), 0);
  EXPECT_NE(out_.find("KORVEX 1.02 - Line Check Encoding/Decoding"), std::string::npos);
  EXPECT_TRUE(out_.ends_with("For additional help information enter\t'korvex -h'\n"));
  EXPECT_EQ(run("-h"), 0);  // no keys at all: every page still shows
  EXPECT_NE(out_.find("Temporary Restrictions:"), std::string::npos);
  EXPECT_EQ(run("-s 9"), 18);  // an option for a file, and no file
  EXPECT_NE(err_.find("no file named"), std::string::npos) << err_;
  EXPECT_EQ(run("x.txt -s 9"), 1);
  EXPECT_EQ(err_, "Illegal nnn - choose value 10..8192 \a \n");
  EXPECT_TRUE(files().empty());
}

TEST_F(Korvex, EncodesFilesAtTheLineAndPartBoundaries) {
  constexpr std::size_t LINE = codec::PAYLOAD_BYTES;  // bytes of a data line
  const struct {
    std::size_t size;
    std::vector<std::string> parts;
  } cases[] = {{0, {"DATA.L01"}},          {1, {"DATA.L01"}},
               {LINE, {"DATA.L01"}},       {LINE + 1, {"DATA.L01"}},
               {200 * LINE, {"DATA.L01"}}, {200 * LINE + 1, {"DATA.L01", "DATA.L02"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    for (const std::string& name : files()) std::filesystem::remove(dir_.file(name));
    const std::string bytes = support::sample_bytes(c.size, 1);
    dir_.write("data.bin", bytes);
    ASSERT_EQ(run("data.bin"), 0) << err_;
    std::vector<std::string> expected = c.parts;
    expected.push_back("data.bin");
    EXPECT_EQ(files(), expected);  // and no DATA.L00
    EXPECT_TRUE(out_.ends_with("\n   File  'DATA.BIN'  encoded.\n"));
    std::string carried;
    for (const std::string& name : c.parts) {
      const ReadPart part = read_part(dir_.read(name));
      EXPECT_TRUE(part.well_formed) << part.fault;
      EXPECT_EQ(part.header.part_count, c.parts.size());
      EXPECT_EQ(part.trailer.sequence, part.lines.size());
      for (const ReadLine& line : part.lines) carried += line.payload;
    }
    EXPECT_EQ(carried.substr(0, c.size), bytes);
    EXPECT_EQ(carried.size(), (c.size + LINE - 1) / LINE * LINE);
  }
}

TEST_F(Korvex, ProgressLineAndDots) {
  dir_.write("data.bin", support::sample_bytes(450 * codec::PAYLOAD_BYTES, 1));
  ASSERT_EQ(run("data.bin"), 0);
  const std::string dots(13, '.');
  EXPECT_TRUE(out_.ends_with("\nwriting  'DATA.L01'  " + dots + "\nwriting  'DATA.L02'  " + dots +
                             "\nwriting  'DATA.L03'  ....\n   File  'DATA.BIN'  encoded.\n"))
      << out_;
  EXPECT_EQ(err_, "");
}

TEST_F(Korvex, TwoHundredFiftyFivePartsAndNoMore) {
  // The largest file that 255 parts of 10 lines carry, and one byte more.
  constexpr std::size_t LARGEST = parts::MAX_PARTS * 10 * codec::PAYLOAD_BYTES;
  dir_.write("data.bin", support::sample_bytes(LARGEST, 1));
  ASSERT_EQ(run("data.bin -s 10"), 0) << err_;
  const std::vector<std::string> names = files();
  ASSERT_EQ(names.size(), 256u);
  EXPECT_EQ(names[0], "DATA.L01");
  EXPECT_EQ(names[8], "DATA.L09");
  EXPECT_EQ(names[9], "DATA.L0A");
  EXPECT_EQ(names[14], "DATA.L0F");
  EXPECT_EQ(names[15], "DATA.L10");
  EXPECT_EQ(names[254], "DATA.LFF");
  for (int k : {10, 16, 255}) {
    char name[16];
    std::snprintf(name, sizeof name, "DATA.L%02X", k);
    const ReadPart part = read_part(dir_.read(name));
    EXPECT_EQ(part.header.part_number, k);
    EXPECT_EQ(part.header.part_count, 255);
    EXPECT_EQ(part.header.first_line, (k - 1) * 10);
    EXPECT_EQ(part.lines.size(), 10u);
  }

  for (const std::string& name : files()) std::filesystem::remove(dir_.file(name));
  dir_.write("data.bin", support::sample_bytes(LARGEST + 1, 1));
  EXPECT_EQ(run("data.bin -s 10"), 2);
  EXPECT_EQ(err_, "nnn = 10  too small \a \n");
  EXPECT_EQ(files(), std::vector<std::string>{"data.bin"});
}

TEST_F(Korvex, ExistingFirstPartIsReplacedOnlyOnYes) {
  dir_.write("data.bin", support::sample_bytes(500, 1));
  ASSERT_EQ(run("data.bin"), 0);
  const ReadPart first = read_part(dir_.read("DATA.L01"));

  EXPECT_EQ(run("data.bin"), 4);  // no input: "no"
  EXPECT_EQ(run("data.bin", "n"), 4);
  EXPECT_EQ(err_,
            "\n   File 'DATA.L01' already exists, overwrite ? [y/n] \a  no\n"
            "\nRename file or move it to another directory, then restart KORVEX\n");
  EXPECT_EQ(read_part(dir_.read("DATA.L01")).header_line.raw, first.header_line.raw);

  ASSERT_EQ(run("data.bin", "y"), 0);
  EXPECT_EQ(err_, "\n   File 'DATA.L01' already exists, overwrite ? [y/n] \a  yes\n");
  const ReadPart second = read_part(dir_.read("DATA.L01"));
  ASSERT_EQ(second.lines.size(), first.lines.size());
  for (std::size_t i = 0; i < first.lines.size(); ++i) {
    EXPECT_EQ(second.lines[i].raw, first.lines[i].raw) << i;  // identical data lines
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"DATA.L01", "data.bin"}));
}

TEST_F(Korvex, RefusesFilesTooLargeForTheHeader) {
  dir_.write("big.bin", "");
  std::filesystem::resize_file(dir_.file("big.bin"), 10'000'000);
  EXPECT_EQ(run("big.bin -s 8192"), 5);
  EXPECT_EQ(
      err_,
      "File  'big.bin'  has 10000000 bytes; the header of a part holds at most 9999999. \a \n");
  EXPECT_EQ(files(), std::vector<std::string>{"big.bin"});
}

TEST_F(Korvex, OptionListGoesToStandardOutputWithoutPagingOrBanner) {
  std::string first;
  for (const char* args : {"--help", "report.txt --help", "--quiet -h --help"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(err_, "");
    EXPECT_TRUE(out_.starts_with("Usage: korvex [options] FILE [options]\n")) << out_;
    EXPECT_TRUE(out_.ends_with(".\n"));
    EXPECT_EQ(out_.find("Hit any key"), std::string::npos);
    EXPECT_EQ(out_.find("Line Check Encoding/Decoding"), std::string::npos);  // no banner
    EXPECT_EQ(out_.find('\x1b'), std::string::npos);
    for (const char* option :
         {" -s NNN, --lines NNN ", " --part-bytes BYTES ", " -r NN, --recovery NN ", " -m ", " -h ",
          " -f, --force ", " -q, --quiet ", " --help ", " -V, --version ", " -- "}) {
      EXPECT_NE(out_.find(option), std::string::npos) << option;
    }
    std::size_t start = 0;
    for (std::size_t end; (end = out_.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 79u) << out_.substr(start, end - start);
    }
    if (first.empty()) first = out_;
    EXPECT_EQ(out_, first);
  }
  EXPECT_TRUE(files().empty());
}

TEST_F(Korvex, LinesPerPartBeforeTheNameOrAttachedReachTheParts) {
  dir_.write("data.bin", support::sample_bytes(120 * codec::PAYLOAD_BYTES, 1));
  for (const char* args :
       {"-s 50 data.bin", "-s50 data.bin", "data.bin -s50", "--quiet -S 50 -- data.bin"}) {
    SCOPED_TRACE(args);
    for (const char* part : {"DATA.L01", "DATA.L02", "DATA.L03"}) {
      std::filesystem::remove(dir_.file(part));
    }
    ASSERT_EQ(run(args), 0) << err_;
    EXPECT_EQ(files(), (std::vector<std::string>{"DATA.L01", "DATA.L02", "DATA.L03", "data.bin"}));
    EXPECT_EQ(read_part(dir_.read("DATA.L01")).header.lines_per_part, 50);
  }
}

class KorvexCorrection : public Korvex {
 protected:
  // REPORT.TXT of `size` bytes, and REPORT.ERR asking for `ranges` of it.
  void request(std::size_t size, const std::vector<encoder::LineRange>& ranges) {
    bytes_ = support::sample_bytes(size, 5);
    dir_.write("REPORT.TXT", bytes_);
    asked_.file_stamp = *platform::file_dos_stamp(dir_.file("REPORT.TXT"));
    asked_.file_size = static_cast<std::int32_t>(size);
    asked_.ranges = ranges;
    dir_.write("REPORT.ERR", request_file_bytes(asked_));
  }

  std::vector<std::int32_t> carried(const std::string& name) {
    SCOPED_TRACE(name);
    const ReadPart part = read_part(dir_.read(name));
    EXPECT_TRUE(part.well_formed) << part.fault;
    return support::carried_lines(part, bytes_);
  }

  RequestContents asked_;
  std::string bytes_;
};

TEST_F(KorvexCorrection, AnswersTheExamples) {
  request(400 * codec::PAYLOAD_BYTES, {{5, 6}, {300, 301}});
  ASSERT_EQ(run("report.err"), 0) << err_;
  const ReadPart part = read_part(dir_.read("REPORT.C01"));
  EXPECT_EQ(part.header.first_line, 5);
  EXPECT_EQ(part.header.part_count, 1);
  EXPECT_EQ(part.header.tag, "COR");
  EXPECT_EQ(part.trailer.sequence, 297);
  EXPECT_EQ(carried("REPORT.C01"), (std::vector<std::int32_t>{5, 6, 300, 301}));
  EXPECT_TRUE(out_.ends_with("\nwriting  'REPORT.C01'  .\n   File  'REPORT.ERR'  processed.\n"));
  EXPECT_EQ(files(), (std::vector<std::string>{"REPORT.C01", "REPORT.ERR", "REPORT.TXT"}));

  request(600 * codec::PAYLOAD_BYTES, {{0, 99}, {150, 499}});  // 450 lines
  ASSERT_EQ(run("REPORT.ERR", "y"), 0) << err_;
  EXPECT_EQ(carried("REPORT.C02").front(), 250);
  EXPECT_EQ(carried("REPORT.C03").size(), 50u);

  request(100 * codec::PAYLOAD_BYTES,
          {{0, 1}, {10, 11}, {20, 21}, {30, 31}, {40, 41}, {50, 51}, {60, 61}});
  ASSERT_EQ(run("REPORT.ERR", "y"), 0) << err_;
  EXPECT_EQ(carried("REPORT.C01").size(), 14u);

  request(1000, {{12, 13}});  // the last block holds 64 bytes
  ASSERT_EQ(run("REPORT.ERR", "y"), 0) << err_;
  EXPECT_EQ(carried("REPORT.C01"), (std::vector<std::int32_t>{12, 13}));
}

// Each file that a job asks about, there before the run: without a key the run is declined
// and the file stays; with --force it is replaced, without a question and without a key.
TEST_F(KorvexCorrection, ForceReplacesEveryFileAskedAboutWithoutAKey) {
  const std::string old = "an older file\n";
  auto encoded = [&] {
    dir_.write("REPORT.TXT", support::sample_bytes(3000, 5));
    ASSERT_EQ(run("REPORT.TXT -s 10"), 0) << err_;  // five parts
  };
  const struct {
    const char* what;
    std::function<void()> prepare;
    const char* existing;
    const char* args;
    int code;
  } cases[] = {
      {"first part",
       [&] {
         request(3000, {{0, 1}});
       },
       "REPORT.L01", "REPORT.TXT -s 10", 0},
      {"temporary file",
       [&] {
         request(3000, {{0, 1}});
       },
       "REPORT.L00", "REPORT.TXT", 0},
      {"restored data file", encoded, "REPORT.TXT", "report.l01", 0},
      {"request file",
       [&] {
         encoded();
         std::filesystem::remove(dir_.file("REPORT.L02"));
       },
       "REPORT.ERR", "report", 1},
      {"merge file",
       [&] {
         encoded();
         for (const char* n : {"1", "2", "3", "4", "5"}) {
           std::filesystem::copy_file(dir_.file(std::string("REPORT.L0") + n),
                                      dir_.file(std::string("REPORT.C0") + n));
         }
       },
       "REPORT.L00", "REPORT.C01 -m", 0},
      {"first correction part",
       [&] {
         request(3000, {{0, 1}});
       },
       "REPORT.C01", "report.err", 0},
      {"temporary correction file",
       [&] {
         request(3000, {{0, 1}});
       },
       "REPORT.C00", "report.err", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : files()) std::filesystem::remove(dir_.file(name));
    c.prepare();
    dir_.write(c.existing, old);
    EXPECT_EQ(run(c.args), 4);
    EXPECT_EQ(dir_.read(c.existing), old);
    EXPECT_EQ(run(std::string("--force ") + c.args), c.code) << err_;
    EXPECT_EQ(err_.find("overwrite"), std::string::npos) << err_;
    EXPECT_NE(dir_.read(c.existing), old);  // replaced, or as a temporary file gone
  }
}

// Each job from the same files with and without --quiet: the quiet run prints its result line
// alone on standard output, and standard error is the same.
TEST_F(KorvexCorrection, QuietRunsPrintOnlyTheirResultLine) {
  auto encoded = [&] {
    dir_.write("REPORT.TXT", support::sample_bytes(3000, 5));
    ASSERT_EQ(run("REPORT.TXT -s 10"), 0) << err_;
    std::filesystem::remove(dir_.file("REPORT.TXT"));
  };
  const struct {
    const char* what;
    std::function<void()> prepare;
    const char* args;
    int code;
    const char* out;
  } cases[] = {
      {"encode",
       [&] {
         request(3000, {{0, 1}});
       },
       "REPORT.TXT -s 10", 0, "   File  'REPORT.TXT'  encoded.\n"},
      {"decode", encoded, "report.l01", 0,
       "   File 'REPORT.TXT' restored. No unrecoverable errors found.\n\n"},
      {"decode with a gap",
       [&] {
         encoded();
         std::filesystem::remove(dir_.file("REPORT.L02"));
       },
       "report", 1,
       "1  unrecoverable gap remains.\n\n"
       "Send  'REPORT.ERR'  to the sender, then decode again with its answer.\n"},
      {"correction",
       [&] {
         request(400 * codec::PAYLOAD_BYTES, {{5, 6}});
       },
       "report.err", 0, "   File  'REPORT.ERR'  processed.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : files()) std::filesystem::remove(dir_.file(name));
    c.prepare();
    const std::vector<std::string> before = files();
    EXPECT_EQ(run(c.args), c.code);
    const std::string loud_err = err_;
    EXPECT_NE(out_.find("Line Check Encoding/Decoding"), std::string::npos);  // the banner
    for (const std::string& name : files()) std::filesystem::remove(dir_.file(name));
    c.prepare();
    EXPECT_EQ(files(), before);
    EXPECT_EQ(run(std::string(c.args) + " --quiet"), c.code);
    EXPECT_EQ(out_, c.out);
    EXPECT_EQ(err_, loud_err);
  }
}

TEST_F(KorvexCorrection, RefusesBeforeWritingAnything) {
  const std::vector<std::string> untouched = {"REPORT.ERR", "REPORT.TXT"};

  request(100 * codec::PAYLOAD_BYTES,
          {{0, 1}, {10, 11}, {20, 21}, {30, 31}, {40, 41}, {50, 51}, {60, 61}});
  std::vector<std::string> lines = request_file_lines(asked_);
  lines[2][40] ^= 0x04;  // two characters of the second request line: beyond repair
  lines[2][50] ^= 0x04;
  std::string damaged;
  for (const std::string& line : lines) damaged += line;
  dir_.write("REPORT.ERR", damaged);
  EXPECT_EQ(run("REPORT.ERR"), 10);
  EXPECT_EQ(err_,
            "Request line  2  (ranges  6  to  7)  cannot be read. \nNo error tolerated while "
            "processing  'REPORT.ERR' \a \n");
  EXPECT_EQ(files(), untouched);

  const struct {
    std::vector<encoder::LineRange> ranges;
    const char* reason;
  } bad_ranges[] = {{{{3, 2}}, "ends before it begins"},
                    {{{2, 5}, {5, 6}}, "does not follow"},
                    {{{8, 9}, {2, 3}}, "does not follow"},
                    {{{98, 100}}, "reaches beyond the last line (0000063)"}};
  for (const auto& c : bad_ranges) {
    request(100 * codec::PAYLOAD_BYTES, c.ranges);
    EXPECT_EQ(run("REPORT.ERR"), 10);
    EXPECT_NE(err_.find(c.reason), std::string::npos) << err_;
    EXPECT_EQ(files(), untouched);
  }

  request(100 * codec::PAYLOAD_BYTES, {{0, 1}});
  platform::set_file_dos_stamp(dir_.file("REPORT.TXT"), asked_.file_stamp + 1);  // touched
  EXPECT_EQ(run("REPORT.ERR"), 15);
  EXPECT_NE(err_.find("File creation date conflict,"), std::string::npos);
  EXPECT_EQ(files(), untouched);

  std::filesystem::remove(dir_.file("REPORT.TXT"));
  EXPECT_EQ(run("REPORT.ERR"), 3);
  EXPECT_EQ(err_, "\nFile  'REPORT.TXT'  not found, Correction file cannot be generated. \a \n");
  EXPECT_EQ(files(), std::vector<std::string>{"REPORT.ERR"});
}

}  // namespace
}  // namespace korvex
