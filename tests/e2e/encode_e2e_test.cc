// The built korvex executable run in a fresh directory with no standard input: usage, help,
// option "-s", the long options, the encode job's files, output and exit codes, and the
// correction job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "encoder/request_writer.h"
#include "parts/header_line.h"
#include "platform/dos_time.h"
#include "recovery/manifest.h"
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
    EXPECT_NE(out_.find("\n   File  'DATA.BIN'  encoded.\n   Send "), std::string::npos) << out_;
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
                             "\nwriting  'DATA.L03'  ....\n   File  'DATA.BIN'  encoded.\n"
                             "   Send 3 parts DATA.L01 to DATA.L03, 16,380 bytes each at most.\n"))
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
  EXPECT_EQ(err_,
            "nnn = 10  too small \a \n"
            "Choose -s 11 or more: a file travels in 255 parts at most.\n");
  EXPECT_EQ(files(), std::vector<std::string>{"data.bin"});
}

// The least -s said after "too small" is the least that fits: one less is refused too.
TEST_F(Korvex, TooSmallSaysTheLeastLinesPerPartThatFit) {
  dir_.write("data.bin", support::sample_bytes(3'700'000, 1));
  EXPECT_EQ(run("data.bin"), 2);
  EXPECT_EQ(err_,
            "nnn = 200  too small \a \n"
            "Choose -s 202 or more: a file travels in 255 parts at most.\n");
  EXPECT_EQ(run("data.bin -s 201"), 2);
  EXPECT_EQ(files(), std::vector<std::string>{"data.bin"});
  ASSERT_EQ(run("data.bin -s 202 --quiet"), 0) << err_;
  EXPECT_EQ(out_,
            "   File  'DATA.BIN'  encoded.\n"
            "   Send 255 parts DATA.L01 to DATA.LFF, 16,542 bytes each at most.\n");
  EXPECT_EQ(files().size(), 256u);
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

// Whatever -s says: at the default of 200 lines the file would be too many parts as well, and the
// size is said first, since no -s helps.
TEST_F(Korvex, RefusesFilesTooLargeForTheHeader) {
  dir_.write("big.bin", "");
  std::filesystem::resize_file(dir_.file("big.bin"), 10'000'000);
  for (const char* args : {"big.bin -s 8192", "big.bin"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(args), 5);
    EXPECT_EQ(err_,
              "File  'big.bin'  has 10,000,000 bytes; the header of a part holds at most "
              "9,999,999 bytes. \a \n"
              "No -s helps: the limit holds for parts of any size.\n");
    EXPECT_EQ(files(), std::vector<std::string>{"big.bin"});
  }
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

// The largest part and recovery file of a run for a few -s values, each of full files: the sizes
// on disk are what part_file_bytes gives, lines_within_bytes finds the -s back from them, and the
// last line of the run says the larger of the two.
TEST_F(Korvex, PartAndRecoveryFileBytesAreWhatTheSizesSay) {
  const struct {
    int lines;
    std::int64_t part_bytes, recovery_bytes;
    const char* send;
  } cases[] = {
      {10, 990, 1314,
       "Send 3 parts DATA.L01 to DATA.L03 and 2 recovery files DATA.R01 to DATA.R02, 1,314 bytes "
       "each at most."},
      {57, 4797, 5121,
       "Send 3 parts DATA.L01 to DATA.L03 and 2 recovery files DATA.R01 to DATA.R02, 5,121 bytes "
       "each at most."},
      {200, 16380, 16704,
       "Send 3 parts DATA.L01 to DATA.L03 and 2 recovery files DATA.R01 to DATA.R02, 16,704 bytes "
       "each at most."},
      {1000, 81180, 81504,
       "Send 3 parts DATA.L01 to DATA.L03 and 2 recovery files DATA.R01 to DATA.R02, 81,504 bytes "
       "each at most."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    for (const std::string& name : files()) std::filesystem::remove(dir_.file(name));
    // Two full parts and a last of 3 lines; with -r 50 one full recovery file and one of 2 lines.
    dir_.write("data.bin", support::sample_bytes((2 * c.lines + 3) * codec::PAYLOAD_BYTES - 5, 2));
    ASSERT_EQ(run("data.bin -s " + std::to_string(c.lines) + " -r 50"), 0) << err_;
    std::int64_t largest_part = 0;
    std::int64_t largest_recovery = 0;
    for (const std::string& name : files()) {
      const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(dir_.file(name)));
      if (name.starts_with("DATA.L")) largest_part = std::max(largest_part, bytes);
      if (name.starts_with("DATA.R")) largest_recovery = std::max(largest_recovery, bytes);
    }
    EXPECT_EQ(largest_part, c.part_bytes);
    EXPECT_EQ(largest_recovery, c.recovery_bytes);
    EXPECT_EQ(parts::part_file_bytes(c.lines), largest_part);
    EXPECT_EQ(parts::part_file_bytes(c.lines, recovery::RECOVERY_FILE_EXTRA_LINES),
              largest_recovery);
    EXPECT_EQ(parts::lines_within_bytes(largest_part), c.lines);
    EXPECT_EQ(parts::lines_within_bytes(largest_part - 1), c.lines - 1);
    EXPECT_EQ(parts::lines_within_bytes(largest_recovery, recovery::RECOVERY_FILE_EXTRA_LINES),
              c.lines);
    EXPECT_EQ(parts::lines_within_bytes(largest_recovery - 1, recovery::RECOVERY_FILE_EXTRA_LINES),
              c.lines - 1);
    EXPECT_TRUE(out_.ends_with(std::string("\n   ") + c.send + "\n")) << out_;
  }
}

// A run of korvex in `dir` with `args` as they stand (names with blanks among them).
support::RunResult run_in(const support::TempDir& dir, const std::vector<std::string>& args) {
  support::RunResult result = support::run_korvex(dir.path(), args);
  EXPECT_TRUE(result.exited()) << "signal " << result.signal;
  return result;
}

void copy_into(const support::TempDir& from, const support::TempDir& to,
               const std::vector<std::string>& names) {
  for (const std::string& name : names) std::filesystem::copy_file(from.file(name), to.file(name));
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Names that a receiver refuses to restore (a device of DOS and Windows, a leading "-", characters
// that DOS cannot hold, a trailing blank) travel under names that it restores: the parts are
// named so, the receiver restores the file under that name, and the sender is told so in the
// notice of the 8.3 name and again in the last lines of the run.
TEST(KorvexNames, EveryNameTravelsUnderOneThatTheReceiverRestores) {
  const struct {
    const char* name;
    const char* base;
    const char* restored;
    const char* why;
  } cases[] = {
      {"CON.txt", "CON_", "CON_.TXT", "is the name of a device on DOS and Windows"},
      {"aux.bin", "AUX_", "AUX_.BIN", "is the name of a device on DOS and Windows"},
      {"Lpt9.dat", "LPT9_", "LPT9_.DAT", "is the name of a device on DOS and Windows"},
      {"Nul.x", "NUL_", "NUL_.X", "is the name of a device on DOS and Windows"},
      {"prn.text", "PRN_", "PRN_.TEX",
       "does not fit 8.3, is the name of a device on DOS and Windows"},
      {"-dash.txt", "_DASH", "_DASH.TXT", "begins with \"-\""},
      {"--weird.txt", "_-WEIRD", "_-WEIRD.TXT", "begins with \"-\""},
      {"a+b=c;d.txt", "A_B_C_D", "A_B_C_D.TXT", "does not fit 8.3"},
      {"report.txt ", "REPORT", "REPORT.TXT", "does not fit 8.3"},
      {"holiday photo.jpg", "HOLIDAY_", "HOLIDAY_.JPG", "does not fit 8.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const support::TempDir sender;
    const support::TempDir receiver;
    const std::string bytes = support::sample_bytes(1500, 4);
    sender.write(c.name, bytes);
    const support::RunResult encode = run_in(sender, {"-s", "10", "--", c.name});
    ASSERT_EQ(encode.code, 0) << encode.err;
    EXPECT_EQ(encode.err, "");
    const std::string base = c.base;
    EXPECT_TRUE(encode.out.find("\nName  '" + std::string(c.name) + "'  " + c.why +
                                " and is taken as  '" + c.restored + "'.\n") != std::string::npos)
        << encode.out;
    EXPECT_TRUE(encode.out.ends_with("   File  '" + std::string(c.restored) + "'  encoded.\n" +
                                     "   Parts named " + base + " for  '" + c.name + "'.\n" +
                                     "   Send 3 parts " + base + ".L01 to " + base +
                                     ".L03, 990 bytes each at most.\n"))
        << encode.out;
    const std::vector<std::string> part_names = {base + ".L01", base + ".L02", base + ".L03"};
    std::vector<std::string> sent = part_names;
    sent.push_back(c.name);
    EXPECT_EQ(sender.names(), sorted(sent));

    copy_into(sender, receiver, part_names);
    const support::RunResult decode = run_in(receiver, {"--", base + ".L01"});
    ASSERT_EQ(decode.code, 0) << decode.err;
    std::vector<std::string> received = part_names;
    received.push_back(c.restored);
    EXPECT_EQ(receiver.names(), sorted(received));
    EXPECT_EQ(receiver.read(c.restored), bytes);
  }
}

// A name whose 8.3 form no receiver restores and no mapping can change without renaming the parts
// of other files: one of its own parts' names, or the table file's. Refused before anything is
// written.
TEST(KorvexNames, NamesOfItsOwnPartsOrTheTableFileAreRefused) {
  const struct {
    const char* name;
    const char* travels_as;
    const char* why;
  } cases[] = {
      {"FOO.L01 ", "FOO.L01", "is the name of one of its own parts"},
      {"data.c05", "DATA.C05", "is the name of one of its own parts"},
      {"archive.r01", "ARCHIVE.R01", "is the name of one of its own parts"},
      {"korvex.ovl", "KORVEX.OVL", "is the name of the table file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const support::TempDir sender;
    sender.write(c.name, "some bytes");
    const support::RunResult encode = run_in(sender, {"--quiet", c.name});
    EXPECT_EQ(encode.code, 5);
    EXPECT_NE(encode.err.find("File  '" + std::string(c.name) + "'  would travel as  '" +
                              c.travels_as + "', which " + c.why +
                              ": no receiver would restore it.\nCopy it under another name "
                              "first. \a \n"),
              std::string::npos)
        << encode.err;
    EXPECT_EQ(sender.names(), std::vector<std::string>{c.name});
  }
}

// A data file whose date changed since it was encoded (a "touch", a copy) is refused with exit
// code 15; the refusal says both dates and the command that gives the file its date back. Run, it
// lets the request be answered, and the receiver restores the file with its date.
TEST(KorvexNames, TouchedDataFileGetsItsDateBackByThePrintedCommand) {
  const struct {
    const char* name;
    const char* base;
    const char* quoted;  // the name as the command quotes it
  } cases[] = {
      {"REPORT.TXT", "REPORT", "'REPORT.TXT'"},
      {"CON.txt", "CON_", "'CON.txt'"},
      {"-dash.txt", "_DASH", "'./-dash.txt'"},  // no option of touch
      {"it's -x.txt", "IT'S_-X", "'it'\\''s -x.txt'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const support::TempDir sender;
    const support::TempDir receiver;
    const std::string base = c.base;
    const std::string bytes = support::sample_bytes(2000, 6);
    sender.write(c.name, bytes);
    support::set_mtime(sender.file(c.name), support::sample_time());
    ASSERT_EQ(run_in(sender, {"--quiet", "-s", "10", "--", c.name}).code, 0);
    copy_into(sender, receiver, {base + ".L01", base + ".L03"});  // the second part is lost
    ASSERT_EQ(run_in(receiver, {"--quiet", base + ".L01"}).code, 1);
    copy_into(receiver, sender, {base + ".ERR"});

    support::set_mtime(sender.file(c.name), support::sample_time(9));  // touched
    const support::RunResult refused = run_in(sender, {"--quiet", base + ".ERR"});
    EXPECT_EQ(refused.code, 15);
    const std::string command = std::string("touch -d '2023-05-06 10:20:30' ") + c.quoted;
    EXPECT_NE(refused.err.find("The parts carry the date 2023-05-06 10:20:30, the file has "
                               "2023-05-09 10:20:30 now.\n"
                               "If its bytes are unchanged (only its date changed), give it the "
                               "date back and run KORVEX again:\n   " +
                               command + "\n"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(sender.exists(base + ".C01"));

    ASSERT_EQ(std::system(("cd '" + sender.path() + "' && " + command).c_str()), 0);
    EXPECT_EQ(support::mtime_of(sender.file(c.name)), support::sample_time());
    const support::RunResult answered = run_in(sender, {"--quiet", base + ".ERR"});
    ASSERT_EQ(answered.code, 0) << answered.err;
    copy_into(sender, receiver, {base + ".C01"});
    ASSERT_EQ(run_in(receiver, {"--quiet", base + ".C01"}).code, 0);
    const std::string restored = c.name == std::string("REPORT.TXT") ? "REPORT.TXT" : base + ".TXT";
    EXPECT_EQ(receiver.read(restored), bytes);
    EXPECT_EQ(support::mtime_of(receiver.file(restored)), support::sample_time());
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
       "REPORT.TXT -s 10", 0,
       "   File  'REPORT.TXT'  encoded.\n"
       "   Send 5 parts REPORT.L01 to REPORT.L05, 990 bytes each at most.\n"},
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
