// The command line: forms and options, the long options in every place, "-s" values before the
// name and attached, dispatch by extension in any case, 8.3 names, the stream buffer size, the
// built-in texts and their start-up check.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/help_text.h"
#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "support/captured_console.h"
#include "support/temp_dir.h"

namespace korvex::driver {
namespace {

// Takes the list by value so that a braced list of words can be passed directly. The words are
// those after the program name, so an empty list stands for a bare call.
CommandLine read(std::vector<std::string> args) { return read_command_line(args); }

TEST(CommandLineForms, JobAndOptionsByPlaceAndCase) {
  const struct {
    std::vector<std::string> args;
    JobKind job;
    bool merge;
  } cases[] = {
      {{}, JobKind::USAGE, false},
      {{"-h"}, JobKind::HELP, false},
      {{"-H"}, JobKind::HELP, false},
      {{"-h", "x"}, JobKind::HELP, false},  // the help pages whatever else is given
      {{"x", "-H"}, JobKind::HELP, false},
      {{"--help"}, JobKind::OPTION_LIST, false},
      {{"--version"}, JobKind::VERSION, false},
      {{"r.err"}, JobKind::CORRECT, false},
      {{"R.Err", "-s", "20"}, JobKind::CORRECT, false},
      {{"r.c01"}, JobKind::DECODE, false},
      {{"r.C01", "-M"}, JobKind::DECODE, true},
      {{"-m", "r.c01"}, JobKind::DECODE, true},  // "-m" in any place
      {{"r.c01", "-s", "20", "-m"}, JobKind::DECODE, true},
      {{"r.l01", "-m"}, JobKind::DECODE, false},  // merging needs the .C01 name
      {{"r"}, JobKind::DECODE, false},
      {{"dir/r.L01"}, JobKind::DECODE, false},
      {{"r.l01.txt"}, JobKind::DECODE, false},  // a first part as a mail client saves it
      {{"r.c01.eml", "-m"}, JobKind::DECODE, true},
      {{"r.l02.txt"}, JobKind::ENCODE, false},
      {{"r.l02"}, JobKind::ENCODE, false},
      {{"r.c02"}, JobKind::ENCODE, false},
      {{"r.e01"}, JobKind::ENCODE, false},
      {{"r.l00"}, JobKind::ENCODE, false},
      {{"r.errx"}, JobKind::ENCODE, false},
      {{"dir.err/r.txt"}, JobKind::ENCODE, false},  // the extension of the last component
  };
  for (const auto& c : cases) {
    const CommandLine command = read(c.args);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(command.job, c.job);
    EXPECT_EQ(command.merge, c.merge);
    EXPECT_FALSE(command.lines_refused);
  }
}

TEST(CommandLineForms, LinesPerPartValues) {
  const struct {
    std::vector<std::string> args;
    bool refused;
    int lines;
  } cases[] = {
      {{"a.txt", "-s", "9"}, true, 200},
      {{"a.txt", "-s", "10"}, false, 10},
      {{"a.txt", "-S", "8192"}, false, parts::MAX_LINES_PER_PART},
      {{"a.txt", "-s", "8193"}, true, 200},
      {{"a.txt", "-s", "abc"}, true, 200},  // no digits: 0
      {{"a.txt", "-s", " +12x"}, false, 12},
      {{"a.txt", "-s", "-20"}, true, 200},
      {{"a.txt", "-s", "4294967306"}, true, 200},  // would wrap to 10 in 32 bits
      {{"a.txt", "-s", "65546"}, true, 200},       // would wrap to 10 in 16 bits
      {{"a.txt", "-s=9"}, true, 200},
      {{"a.txt", "--lines", "9"}, true, 200},
      {{"a.txt", "--LINES=8193"}, true, 200},
      {{"a.l01", "-s", "5"}, true, 200},  // tested whatever the job
      {{"a.err", "-s", "9000"}, true, 200},
  };
  for (const auto& c : cases) {
    const CommandLine command = read(c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(command.lines_refused, c.refused);
    EXPECT_EQ(command.lines_per_part, c.lines);
  }
}

// The brackets keep word boundaries visible in failure messages: {"-s", "50"} prints as [-s][50]
// and {"-s50"} as [-s50], two inputs that are read by different rules.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

// What a command line comes to: compared whole, so that no field changes unnoticed.
struct Reading {
  // The tables fill these fields by position and leave out the tail, so {ENCODE, "r.txt"} also
  // expects 200 lines, no flags and recovery 0. Swapping two neighbouring bools would still
  // compile and quietly change what the rows mean.
  JobKind job;
  // Holds the file name for jobs that work on a file and the offending word for UNKNOWN_OPTION. It
  // is empty for the usage, help, option list and version jobs.
  std::string argument;
  int lines = DEFAULT_LINES_PER_PART;
  bool refused = false;
  bool merge = false;
  bool force = false;
  bool quiet = false;
  int recovery = 0;
  bool recovery_refused = false;
  // A new field joins this comparison by itself, but reading_of must copy it too. Otherwise it
  // keeps its default on the read side, and a change in the command line's value goes unseen.
  bool operator==(const Reading&) const = default;
};

// GoogleTest uses this operator to print both sides of a failed comparison. The job appears as its
// number. "refused" can appear twice: directly after the lines it belongs to lines_refused, after
// the recovery to recovery_refused.
std::ostream& operator<<(std::ostream& out, const Reading& r) {
  return out << "job " << static_cast<int>(r.job) << " '" << r.argument << "' lines " << r.lines
             << (r.refused ? " refused" : "") << (r.merge ? " merge" : "")
             << (r.force ? " force" : "") << (r.quiet ? " quiet" : "") << " recovery " << r.recovery
             << (r.recovery_refused ? " refused" : "");
}

// The braces fill Reading by position, so this order must stay that of the fields in Reading.
Reading reading_of(std::vector<std::string> args) {
  const CommandLine c = read(std::move(args));
  return {c.job,   c.argument, c.lines_per_part,   c.lines_refused,   c.merge,
          c.force, c.quiet,    c.recovery_percent, c.recovery_refused};
}

// EXPECT_EQ does not stop the loop, so one run reports every row that differs, each with its own
// words.
void expect_readings(const std::vector<std::pair<std::vector<std::string>, Reading>>& cases) {
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(reading_of(args), expected) << joined(args);
  }
}

constexpr JobKind DECODE = JobKind::DECODE;
constexpr JobKind ENCODE = JobKind::ENCODE;

TEST(CommandLineLongOptions, CountInEveryPlaceAndLeaveTheClassicPlacesAsTheyWere) {
  expect_readings({
      {{"--force", "r.txt"}, {ENCODE, "r.txt", 200, false, false, true}},
      {{"r.txt", "--force"}, {ENCODE, "r.txt", 200, false, false, true}},
      {{"r.txt", "--quiet", "-s", "20"}, {ENCODE, "r.txt", 20, false, false, false, true}},
      {{"r.txt", "-s", "--quiet", "20"}, {ENCODE, "r.txt", 20, false, false, false, true}},
      {{"r.txt", "-s", "20", "--quiet"}, {ENCODE, "r.txt", 20, false, false, false, true}},
      {{"--QUIET", "r.c01", "--Force", "-m"}, {DECODE, "r.c01", 200, false, true, true, true}},
      {{"r.c01", "-m", "--quiet", "--force"}, {DECODE, "r.c01", 200, false, true, true, true}},
      {{"r.c01", "--force", "-m", "x"}, {JobKind::USAGE_ERROR, "r.c01", 200, false, false, true}},
      {{"--quiet"}, {JobKind::USAGE, "", 200, false, false, false, true}},
      {{"--quiet", "-h"}, {JobKind::HELP, "", 200, false, false, false, true}},
      {{"-h", "--force"}, {JobKind::HELP, "", 200, false, false, true}},
      {{"--help", "r.txt"}, {JobKind::OPTION_LIST, ""}},
      {{"r.txt", "-s", "5", "--help"}, {JobKind::OPTION_LIST, "", 200, true}},
      {{"-h", "--help"}, {JobKind::OPTION_LIST, ""}},
      {{"r.txt", "--version"}, {JobKind::VERSION, ""}},
      {{"--version", "--help"}, {JobKind::VERSION, ""}},  // the first of the two
      // "--" ends the long options; every word after it is taken as it stands.
      {{"--"}, {JobKind::USAGE, ""}},
      {{"--", "--quiet"}, {DECODE, "--quiet"}},
      {{"--quiet", "--", "-h"}, {DECODE, "-h", 200, false, false, false, true}},
      {{"--", "-s50.txt"}, {ENCODE, "-s50.txt"}},
      {{"-s", "20", "--", "-x.txt"}, {ENCODE, "-x.txt", 20}},
      {{"--", "--"}, {DECODE, "--"}},
  });
}

TEST(CommandLineLongOptions, AnUnknownOneIsReportedWhateverElseIsGiven) {
  expect_readings({
      {{"--frce", "r.txt"}, {JobKind::USAGE_ERROR, "r.txt"}},
      {{"--help", "--x"}, {JobKind::USAGE_ERROR, ""}},
      {{"--version", "--help=all"}, {JobKind::USAGE_ERROR, ""}},
      {{"--quiet", "---", "--y"}, {JobKind::USAGE_ERROR, "", 200, false, false, false, true}},
      {{"--report.txt"}, {JobKind::USAGE_ERROR, ""}},
  });
}

TEST(CommandLineLinesPerPart, BeforeTheNameAndAttached) {
  expect_readings({
      {{"-s", "50", "r.txt"}, {ENCODE, "r.txt", 50}},
      {{"-S", "50", "r.c01", "-m"}, {DECODE, "r.c01", 50, false, true}},
      {{"-s50", "r.txt"}, {ENCODE, "r.txt", 50}},
      {{"r.txt", "-s50"}, {ENCODE, "r.txt", 50}},
      {{"r.txt", "-S8192"}, {ENCODE, "r.txt", 8192}},
      {{"r.txt", "-s+20"}, {ENCODE, "r.txt", 20}},
      {{"r.txt", "-s9"}, {ENCODE, "r.txt", 200, true}},
      {{"-s9", "r.txt"}, {ENCODE, "r.txt", 200, true}},
      {{"r.txt", "-s-20"}, {ENCODE, "r.txt", 200, true}},
      {{"-s", "5", "r.err"}, {JobKind::CORRECT, "r.err", 200, true}},  // tested whatever the job
      {{"-s", "20", "r.txt", "-s", "30"}, {ENCODE, "r.txt", 30}},
      {{"-s", "5", "r.txt", "-s", "30"}, {ENCODE, "r.txt", 30, true}},  // every value is tested
      {{"-s", "20", "-s", "30", "r.txt"}, {ENCODE, "r.txt", 30}},
      {{"--quiet", "-s", "20", "r.txt"}, {ENCODE, "r.txt", 20, false, false, false, true}},
      {{"r.txt", "-s=50"}, {ENCODE, "r.txt", 50}},
      {{"--lines", "50", "r.txt"}, {ENCODE, "r.txt", 50}},
      {{"r.txt", "--Lines=50"}, {ENCODE, "r.txt", 50}},
      {{"r.txt", "-s", "20", "--lines=30"}, {ENCODE, "r.txt", 30}},  // the last one given
      {{"r.txt", "--lines="}, {ENCODE, "r.txt", 200, true}},         // an empty value: 0
      {{"-s", "-q", "20", "r.txt"}, {ENCODE, "r.txt", 20, false, false, false, true}},
      {{"-s", "20", "-h"}, {JobKind::HELP, "", 20}},
  });
}

// A reading of an encode with these lines per part and recovery percent.
Reading encode_reading(int lines, int recovery, bool lines_refused = false,
                       bool recovery_refused = false) {
  // The three fixed values are merge, force and quiet. A row such as encode_reading(50, 10)
  // therefore expects 50 lines and 10 percent with no flag set.
  return {ENCODE, "r.txt", lines, lines_refused, false, false, false, recovery, recovery_refused};
}

TEST(CommandLineRecovery, BeforeTheNameAfterItAttachedAndBesideLinesPerPart) {
  expect_readings({
      {{"r.txt", "-r", "10"}, encode_reading(200, 10)},
      {{"r.txt", "-R10"}, encode_reading(200, 10)},
      {{"-r", "10", "r.txt"}, encode_reading(200, 10)},
      {{"-r10", "r.txt"}, encode_reading(200, 10)},
      {{"r.txt", "-s", "8192", "-r", "10"}, encode_reading(8192, 10)},
      {{"r.txt", "-r", "10", "-s", "8192"}, encode_reading(8192, 10)},
      {{"r.txt", "-r10", "-s50"}, encode_reading(50, 10)},
      {{"-s", "50", "-r", "5", "r.txt"}, encode_reading(50, 5)},
      {{"-r", "5", "r.txt", "-s", "50"}, encode_reading(50, 5)},
      {{"r.txt", "--quiet", "-r", "1"}, {ENCODE, "r.txt", 200, false, false, false, true, 1}},
      {{"r.txt", "-r", "50"}, encode_reading(200, 50)},
      // Every value given is tested: "-r" only from 1 to 50, "-s" beside it as alone.
      {{"r.txt", "-r", "0"}, encode_reading(200, 0, false, true)},
      {{"r.txt", "-r", "51"}, encode_reading(200, 0, false, true)},
      {{"r.txt", "-r", "abc"}, encode_reading(200, 0, false, true)},
      {{"r.txt", "-r-5"}, encode_reading(200, 0, false, true)},
      {{"-r", "99", "r.txt"}, encode_reading(200, 0, false, true)},
      {{"r.txt", "-r", "10", "-s", "9"}, encode_reading(200, 10, true)},
      {{"r.txt", "-r", "10", "-r", "20"}, encode_reading(200, 20)},
      {{"r.l01", "-r", "60"}, {DECODE, "r.l01", 200, false, false, false, false, 0, true}},
      {{"r.txt", "-r=10"}, encode_reading(200, 10)},
      {{"--recovery", "10", "r.txt"}, encode_reading(200, 10)},
      {{"r.txt", "--RECOVERY=10", "--lines", "50"}, encode_reading(50, 10)},
      {{"r.txt", "--recovery", "51"}, encode_reading(200, 0, false, true)},
      {{"r.c01", "-m", "-r", "10"}, {DECODE, "r.c01", 200, false, true, false, false, 10}},
  });
}

TEST(CommandLineShortOptions, QuietForceVersionAndMergeInEveryPlace) {
  expect_readings({
      {{"-q", "r.txt"}, {ENCODE, "r.txt", 200, false, false, false, true}},
      {{"r.txt", "-Q", "-F"}, {ENCODE, "r.txt", 200, false, false, true, true}},
      {{"-f", "r.c01", "-m"}, {DECODE, "r.c01", 200, false, true, true}},
      {{"-V"}, {JobKind::VERSION, ""}},
      {{"-v", "r.txt"}, {JobKind::VERSION, ""}},
      {{"-V", "--help"}, {JobKind::VERSION, ""}},  // the first of the two
      {{"-q"}, {JobKind::USAGE, "", 200, false, false, false, true}},
      {{"-f", "-q"}, {JobKind::USAGE, "", 200, false, false, true, true}},
      {{"--", "-q"}, {DECODE, "-q"}},
      {{"-"}, {DECODE, "-"}},  // a lone "-" is a name
  });
  // "-m" with another name than NAME.C01 merges nothing, and the run says so.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"r.l01", "-m"}, {"-m", "r"}, {"r.txt", "-m"}, {"r.err", "-M"}}) {
    const CommandLine command = read(args);
    EXPECT_FALSE(command.merge) << joined(args);
    EXPECT_TRUE(command.merge_ignored) << joined(args);
  }
  EXPECT_FALSE(read({"r.c01", "-m"}).merge_ignored);
  EXPECT_FALSE(read({"r.l01"}).merge_ignored);
}

// Every mistake is found wherever it stands; an unknown option or a missing value even beside
// the help options, which otherwise answer whatever else is given.
TEST(CommandLineMistakes, EachIsNamedWithTheWordAtFault) {
  const struct {
    std::vector<std::string> args;
    Mistake mistake;
    const char* word;
  } cases[] = {
      {{"notes.txt", "-r", "10", "-s", "56", "-x"}, Mistake::UNKNOWN_OPTION, "-x"},
      {{"-x", "notes.txt"}, Mistake::UNKNOWN_OPTION, "-x"},
      {{"notes.txt", "--bogus"}, Mistake::UNKNOWN_OPTION, "--bogus"},
      {{"--help", "--x"}, Mistake::UNKNOWN_OPTION, "--x"},
      {{"-h", "-x"}, Mistake::UNKNOWN_OPTION, "-x"},
      {{"--force=yes", "r.txt"}, Mistake::UNKNOWN_OPTION, "--force=yes"},
      {{"r.txt", "-sabc"}, Mistake::UNKNOWN_OPTION, "-sabc"},  // only a number attaches
      {{"-sample.txt"}, Mistake::UNKNOWN_OPTION, "-sample.txt"},
      {{"r.txt", "-ram"}, Mistake::UNKNOWN_OPTION, "-ram"},
      {{"r.txt", "-mx"}, Mistake::UNKNOWN_OPTION, "-mx"},
      {{"r.txt", "-5"}, Mistake::UNKNOWN_OPTION, "-5"},
      {{"r.txt", "-s"}, Mistake::MISSING_VALUE, "-s"},
      {{"r.txt", "-r", "10", "-s"}, Mistake::MISSING_VALUE, "-s"},
      {{"r.txt", "--lines"}, Mistake::MISSING_VALUE, "--lines"},
      {{"r.txt", "--part-bytes"}, Mistake::MISSING_VALUE, "--part-bytes"},
      {{"r.txt", "-r", "-q"}, Mistake::MISSING_VALUE, "-r"},        // "-q" is no value
      {{"-s", "--", "20", "r.txt"}, Mistake::MISSING_VALUE, "-s"},  // nor a word after "--"
      {{"--help", "-r"}, Mistake::MISSING_VALUE, "-r"},
      {{"r.txt", "x"}, Mistake::SECOND_FILE, "x"},
      {{"r.txt", "-r", "10", "x"}, Mistake::SECOND_FILE, "x"},
      {{"r.txt", "x", "5"}, Mistake::SECOND_FILE, "x"},
      {{"r.c01", "-m", "x"}, Mistake::SECOND_FILE, "x"},
      {{"r.txt", "--", "-s", "20"}, Mistake::SECOND_FILE, "-s"},
      {{"--", "--", "x"}, Mistake::SECOND_FILE, "x"},
      {{"-s", "50"}, Mistake::NO_FILE, "-s"},
      {{"-r10"}, Mistake::NO_FILE, "-r10"},
      {{"-q", "--part-bytes=5000"}, Mistake::NO_FILE, "--part-bytes=5000"},
      {{"-m"}, Mistake::NO_FILE, "-m"},
      {{"r.txt", "-s", "50", "--part-bytes", "5000"}, Mistake::LINES_TWICE, "-s"},
      {{"--part-bytes=5000", "--lines=50", "r.txt"}, Mistake::LINES_TWICE, "--lines=50"},
  };
  for (const auto& c : cases) {
    const CommandLine command = read(c.args);
    EXPECT_EQ(command.job, JobKind::USAGE_ERROR) << joined(c.args);
    EXPECT_EQ(command.mistake, c.mistake) << joined(c.args);
    EXPECT_EQ(command.wrong_word, c.word) << joined(c.args);
  }
  // The help options answer a line whose mistake is only one of its file names.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h", "a", "b"}, {"-s", "50", "-h"}, {"a", "b", "--help"}}) {
    EXPECT_NE(read(args).job, JobKind::USAGE_ERROR) << joined(args);
  }
}

// "--part-bytes": the most lines per part whose files stay within the bytes given (those of the
// recovery files with "-r", given before or after it), within 10..8192.
TEST(CommandLinePartBytes, TheMostLinesThatFitTheBytes) {
  const struct {
    std::vector<std::string> args;
    int lines;
    bool refused;
  } cases[] = {
      {{"r.txt", "--part-bytes", "5000"}, 59, false},
      {{"--part-bytes=5000", "r.txt", "-r", "10"}, 55, false},
      {{"-r10", "--part-bytes", "5000", "r.txt"}, 55, false},
      {{"r.txt", "--part-bytes", "16380"}, 200, false},  // the default part, exactly
      {{"r.txt", "--part-bytes", "16379"}, 199, false},
      {{"r.txt", "--part-bytes", "990"}, 10, false},  // the least part
      {{"r.txt", "--part-bytes", "989"}, 200, true},
      {{"r.txt", "--part-bytes", "1314", "-r", "1"}, 10, false},  // the least recovery file
      {{"r.txt", "--part-bytes", "1313", "-r", "1"}, 200, true},
      {{"r.txt", "--part-bytes", "0"}, 200, true},
      {{"r.txt", "--part-bytes", "-5000"}, 200, true},
      {{"r.txt", "--part-bytes", "663732"}, 8192, false},
      {{"r.txt", "--part-bytes", "99999999999"}, 8192, false},  // no more than 8192
      {{"r.l01", "--part-bytes", "500"}, 200, true},            // tested whatever the job
  };
  for (const auto& c : cases) {
    const CommandLine command = read(c.args);
    EXPECT_NE(command.job, JobKind::USAGE_ERROR) << joined(c.args);
    EXPECT_EQ(command.lines_per_part, c.lines) << joined(c.args);
    EXPECT_EQ(command.part_bytes_refused, c.refused) << joined(c.args);
    EXPECT_FALSE(command.lines_refused) << joined(c.args);
  }
}

TEST(RunNames, EightThreeNamesFromAnyName) {
  const struct {
    const char* argument;
    const char* directory;
    const char* dos;
    bool renamed;
  } cases[] = {
      {"report.txt", "", "REPORT.TXT", false},
      {"docs/Report.Txt", "docs/", "REPORT.TXT", false},
      {"a_b-c$~!.#%&", "", "A_B-C$~!.#%&", false},
      {"{x}(y)@'", "", "{X}(Y)@'", false},
      {"averylongname.txt", "", "AVERYLON.TXT", true},
      {"my report.text", "", "MY_REPOR.TEX", true},
      {"a.b.c", "", "A_B.C", true},
      {"x.tar.gz", "", "X_TAR.GZ", true},
      {"caf\xc3\xa9.txt", "", "CAF__.TXT", true},
      {"noext", "", "NOEXT", false},
      {".hidden", "", "_.HID", true},
      // A first part saved beside another copy names its sequence; other jobs keep the name.
      {"inbox/REPORT (1).L01", "inbox/", "REPORT.L01", true},
      {"report (12).c01", "", "REPORT.C01", true},
      {"report (1).txt", "", "REPORT_(.TXT", true},
      {"report (x).L01", "", "REPORT_(.L01", true},
      {"REPORT (2)", "", "REPORT", true},
      {"inbox/report.l01.txt", "inbox/", "REPORT.L01", true},
      {"REPORT (1).C01.eml", "", "REPORT.C01", true},
      {"report.l01 (2).txt", "", "REPORT.L01", true},
      {"report.l02.txt", "", "REPORT_L.TXT", true},
      {"notes.txt", "", "NOTES.TXT", false},
      {".l01.txt", "", "_L01.TXT", true},
#ifdef _WIN32
      {"C:\\DOCS\\REPORT.TXT", "C:\\DOCS\\", "REPORT.TXT", false},
      {"..\\job\\HOLIDAY_.L01", "..\\job\\", "HOLIDAY_.L01", false},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const RunNames names = name_run(c.argument);
    EXPECT_EQ(names.directory, c.directory);
    EXPECT_EQ(names.dos.full(), c.dos);
    EXPECT_EQ(names.renamed, c.renamed);
    EXPECT_EQ(parts::fits_dos_name(names.dos.full()), true);
  }
}

// The size is (free - 6000) / 3, held between 512 and 8192. For 9000 free bytes that is 3000 / 3 =
// 1000.
TEST(StreamBuffer, FreeMemoryLessReserveByThreeWithinBounds) {
  // Zero is less than the reserve of 6000. If the subtraction came first in unsigned arithmetic,
  // it would wrap to a huge number and give 8192 instead of 512.
  EXPECT_EQ(stream_buffer_size(0), 512u);
  EXPECT_EQ(stream_buffer_size(6000), 512u);
  EXPECT_EQ(stream_buffer_size(6000 + 3 * 1000), 1000u);
  EXPECT_EQ(stream_buffer_size(6000 + 3 * 8191), 8191u);
  EXPECT_EQ(stream_buffer_size(6000 + 3 * 8192), 8192u);
  EXPECT_EQ(stream_buffer_size(0xFFFFFFFF), 8192u);
}

TEST(BuiltinTexts, ShippedTextsPassAndAnAlteredOneFails) {
  // The constant belongs to the exact bytes of the texts, so any edit to a built-in text needs a
  // new BUILTIN_TEXTS_CHECK.
  EXPECT_EQ(texts_check_value(builtin_texts()), BUILTIN_TEXTS_CHECK);
  EXPECT_TRUE(builtin_texts_intact());
  // These strings own the bytes that the views in each round refer to. They stay unchanged, so
  // each round alters exactly one text.
  std::vector<std::string> copies(builtin_texts().begin(), builtin_texts().end());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    std::vector<std::string_view> altered(copies.begin(), copies.end());
    std::string changed = copies[i];
    // Flipping one bit guarantees a different byte, for example 'a' (0x61) becomes 'A' (0x41). The
    // middle index is valid only for a text that is not empty.
    changed[changed.size() / 2] ^= 0x20;
    // This stores a view, not a copy, so changed must live until the check value has been
    // computed.
    altered[i] = changed;
    EXPECT_NE(texts_check_value(altered), BUILTIN_TEXTS_CHECK) << i;
  }
}

TEST(BuiltinTexts, LinesFitTheScreen) {
  for (std::string_view text : builtin_texts()) {
    std::size_t start = 0;
    while (start < text.size()) {
      // A last line without a newline makes find return npos, and the minimum turns that into the
      // end of the text. The next start is then one past the size, which ends the loop.
      const std::size_t end = std::min(text.find('\n', start), text.size());
      // The length is counted in bytes without the newline, so a tab counts as one and a character
      // of several bytes as several.
      EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
      start = end + 1;
    }
  }
}

// The program in-process, in a fresh directory, with a console that is no terminal.
class RunProgram : public ::testing::Test {
 protected:
  // Each call gets its own console, with keys as its whole input, and overwrites out_ and err_.
  // Assertions therefore see only the latest run, while files in the directory carry over from one
  // run to the next within a test.
  int run(std::vector<std::string> args, const std::string& keys = "") {
    support::CapturedConsole console(keys);
    const int code = static_cast<int>(run_with(args, console.console(), 1u << 30));
    out_ = console.out();
    err_ = console.err();
    return code;
  }

  // Being the current directory, it is where the relative names in the arguments are looked up and
  // where output files land. GoogleTest builds a new fixture object for each test, so no test sees
  // another's files.
  support::TempDir dir_{support::TempDir::MAKE_CURRENT};
  std::string out_, err_;
};

TEST_F(RunProgram, NoArgumentShowsBannerAndUsage) {
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(out_.substr(0, 3), "\n+=");
  EXPECT_NE(out_.find("|     KORVEX 1.02 - Line Check Encoding/Decoding with Error Detection "
                      "and     |\n"),
            std::string::npos);
  EXPECT_NE(out_.find("=+\n\n Usage: korvex [options] FILE [options]\n"), std::string::npos);
  EXPECT_NE(out_.find("        korvex filename[.L01]  +: [recombine,]"), std::string::npos);
  // It ends with a line break, on a screen or not, and names every option.
  EXPECT_TRUE(out_.ends_with("For additional help information enter\t'korvex -h'\n")) << out_;
  for (const char* option :
       {" -s nnn, --lines nnn ", " --part-bytes nnn ", " -r nn, --recovery nn ", " -m ",
        " -f, --force ", " -q, --quiet ", " -V, --version ", " -h, --help "}) {
    EXPECT_NE(out_.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(out_.find("KORVEX -h"), std::string::npos);
  EXPECT_EQ(err_, "");
  EXPECT_TRUE(dir_.names().empty());
}

TEST_F(RunProgram, VersionIsOneLineWithoutBanner) {
  EXPECT_EQ(run({"--version"}), 0);
  // Comparing the whole output, not searching in it, is what shows that no banner came along.
  EXPECT_EQ(out_, "korvex 1.02\n");
  EXPECT_EQ(err_, "");
}

TEST_F(RunProgram, HelpPagesWaitForAKeyAndEndOfInputCountsAsOne) {
  // With no keys every prompt meets the end of input at once; "abcd" supplies exactly one key for
  // each of the four prompts. Both must run through to the last page.
  for (const std::string keys : {"", "abcd"}) {
    EXPECT_EQ(run({"-H"}, keys), 0);
    std::size_t prompts = 0;
    // The search resumes one character after the last hit, so each prompt is counted once and the
    // loop moves on to npos.
    for (std::size_t at = out_.find("  - Hit any key to continue -"); at != std::string::npos;
         at = out_.find("  - Hit any key to continue -", at + 1)) {
      ++prompts;
    }
    EXPECT_EQ(prompts, 4u);
    EXPECT_NE(out_.find("Temporary Restrictions:"), std::string::npos);
    EXPECT_NE(out_.find("Terms of use"), std::string::npos);
    // The first and the last page state the size that the header's field holds.
    EXPECT_NE(out_.find("limited to\n9,999,999 bytes at present."), std::string::npos);
    EXPECT_NE(out_.find("files of at most 9,999,999 bytes; files of 10,000,000 bytes"),
              std::string::npos);
    EXPECT_EQ(out_.find(" K bytes at present"), std::string::npos);
  }
}

// Each key answers one prompt, so the number of prompts equals the number of keys: with "xQ" the x
// turns the first page and the Q ends at the second prompt. Either case of the letter ends the
// help, and the exit code is still 0.
TEST_F(RunProgram, HelpPagesEndAtTheKeyQ) {
  constexpr const char* PROMPT = "  - Hit any key to continue -\n";
  const struct {
    const char* keys;
    std::size_t prompts;
    const char* next_page;  // the first line of the page that is not shown any more
  } cases[] = {
      {"q", 1, "Program execution is controlled by the extension name"},
      {"xQ", 2, "If the errors of the two sources do not overlap"},
      {"xxxq", 4, "Temporary Restrictions:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(run({"-h"}, c.keys), 0);
    EXPECT_EQ(err_, "");
    std::size_t prompts = 0;
    for (std::size_t at = out_.find(PROMPT); at != std::string::npos;
         at = out_.find(PROMPT, at + 1)) {
      ++prompts;
    }
    EXPECT_EQ(prompts, c.prompts);
    // The prompt must be the last output, so nothing is printed after the key that ends the help.
    EXPECT_TRUE(out_.ends_with(PROMPT));
    EXPECT_EQ(out_.find(c.next_page), std::string::npos);
  }
}

TEST_F(RunProgram, UnknownOptionEndsWithItsOwnCodeBeforeAnything) {
  dir_.write("a.txt", "abc");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a.txt", "--frce"}, {"--quiet", "--lines:20", "a.txt"}}) {
    EXPECT_EQ(run(args), static_cast<int>(parts::ExitCode::USAGE_ERROR));
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, "Unknown option  '" + args[1] +
                        "'. \a \nUsage: korvex [options] FILE [options]   ('korvex --help' lists "
                        "the options)\n");
  }
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"a.txt"});
}

TEST_F(RunProgram, IllegalLinesPerPartEndsWithCodeOneBeforeAnyFile) {
  dir_.write("a.txt", "abc");
  // 9 and 8193 are the nearest values outside the range, and "abc" has no digits and reads as 0.
  for (const char* value : {"9", "8193", "abc"}) {
    EXPECT_EQ(run({"a.txt", "-s", value}), 1);
    EXPECT_EQ(err_, "Illegal nnn - choose value 10..8192 \a \n");
  }
  EXPECT_EQ(run({"a.l01", "-s", "5"}), 1);
  // This must stand before the two accepted runs below, which create A.L01.
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(run({"a.txt", "-s", "10"}), 0);
  // The run before has already encoded a.txt, so this one starts with A.L01 in place and has "y"
  // as its input.
  EXPECT_EQ(run({"a.txt", "-s", "8192"}, "y"), 0);
  EXPECT_TRUE(dir_.exists("A.L01"));
}

TEST_F(RunProgram, MissingInputNamesTheFileOfEachJobInItsWords) {
  const std::string no_part =
      "'  not found in the current directory, nor a saved copy of it. \a \n";
  const std::string check =
      "Nothing was decoded: check the name, and run korvex where the part files are.\n";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"r.err"}, "\nFile  'R.ERR'  not found, Correction file cannot be generated. \a \n"},
      {{"R.C01"}, "\nFile  'R.C01" + no_part + check},
      {{"r.c01", "-m"}, "\nFile  'R.C01" + no_part + check},
      {{"r.L01"}, "\nFile  'R.L01" + no_part + check},
      {{"./r.L01"}, "\nFile  'R.L01" + no_part + check},  // the current directory, named
      {{"dir/r"},
       "\nFile  'R.L01" + no_part +
           "Nothing was decoded: part files are read from the current directory;\n"
           "change to  'dir/'  and run korvex there.\n"},
      {{"r.txt"}, "\nFile  'r.txt'  not found; nothing was encoded. \a \n"},
      {{"sub/r.txt"}, "\nFile  'sub/r.txt'  not found; nothing was encoded. \a \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(run(c.args), static_cast<int>(parts::ExitCode::NOT_FOUND));
    EXPECT_EQ(err_, c.message);
  }
  // The directory named with a part is not read: the run says so before it looks.
  EXPECT_EQ(run({"dir/r"}), static_cast<int>(parts::ExitCode::NOT_FOUND));
  EXPECT_NE(out_.find("\nPart files are read from the current directory, not from  'dir/'.\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(run({"./r"}), static_cast<int>(parts::ExitCode::NOT_FOUND));
  EXPECT_EQ(out_.find("Part files are read"), std::string::npos) << out_;
  // A .C01 sequence needs its .L01 too.
  dir_.write("R.C01", "x\n");
  EXPECT_EQ(run({"r.c01"}), static_cast<int>(parts::ExitCode::NOT_FOUND));
  EXPECT_NE(err_.find("'R.L01'"), std::string::npos);
  EXPECT_TRUE(dir_.names() == std::vector<std::string>{"R.C01"});
}

TEST_F(RunProgram, EncodesUnderTheEightThreeNameAndSaysSo) {
  dir_.write("my long name.text", std::string(100, 'x'));
  // A fatal check, because the messages and the file tested below exist only after a successful
  // encode; err_ is printed to tell why it failed.
  ASSERT_EQ(run({"my long name.text"}), 0) << err_;
  EXPECT_NE(out_.find("\nName  'my long name.text'  does not fit 8.3 and is taken as  "
                      "'MY_LONG_.TEX'.\n"),
            std::string::npos);
  EXPECT_NE(out_.find("File  'MY_LONG_.TEX'  encoded."), std::string::npos);
  EXPECT_TRUE(dir_.exists("MY_LONG_.L01"));
}

TEST_F(RunProgram, FindsAnInputWhoseNameDiffersOnlyInCase) {
  dir_.write("report.txt", "hello");
  EXPECT_EQ(run({"REPORT.TXT"}), 0) << err_;
  EXPECT_NE(out_.find("File  'REPORT.TXT'  encoded."), std::string::npos);
  // The input keeps its lower-case name while the output is written in upper case. The expected
  // list is in byte order, where 'R' comes before 'r'.
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"REPORT.L01", "report.txt"}));
}

}  // namespace
}  // namespace korvex::driver
