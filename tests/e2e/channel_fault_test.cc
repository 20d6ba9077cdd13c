// Faults around the channel: a full disk while a part, the restored file, the merge file or the
// request file is written, and hostile part files (huge lines, NUL bytes, junk, headers at the
// extremes of their fields, unsafe names) that must neither crash nor reach outside the directory.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "e2e/decode_verdict.h"
#include "parts/header_line.h"
#include "support/part_file_reader.h"

namespace korvex::e2e {
namespace {

class ChannelFault : public ::testing::Test {
 protected:
  // REPORT.TXT of `size` bytes encoded in `source_` with `lines_per_part`; the parts as written.
  Sequence encode(std::size_t size, int lines_per_part) {
    Rng rng(size);
    data_ = sample_bytes(rng, size);
    write_file(source_ / "REPORT.TXT", data_);
    set_mtime(source_ / "REPORT.TXT", sample_time());
    const RunResult run = run_korvex(source_, {"REPORT.TXT", "-s", std::to_string(lines_per_part)});
    EXPECT_EQ(run.code, 0) << run.err;
    return Sequence::load(source_, "REPORT", 'L');
  }

  // Checks that a run left nothing beside the run directory and no hidden file in it.
  void expect_contained(const fs::path& dir) {
    EXPECT_EQ(names_in(scratch_.path()), (std::vector<std::string>{"run", "src"}));
    for (const std::string& name : names_in(dir)) EXPECT_NE(name[0], '.') << name;
  }

  support::TempDir scratch_;
  fs::path source_ = scratch_.subdirectory("src");
  fs::path run_ = scratch_.subdirectory("run");
  std::string data_;
};

// Runs `korvex ../src/REPORT.TXT` in `disk`, a file system of `bytes` mounted there for the
// run only, in a mount namespace of its own; the files it leaves are copied to `after`, its
// standard error to the file `errors`. Returns the exit code, or -2 when no such file system can
// be mounted here.
int encode_onto_small_disk(const fs::path& disk, const fs::path& after, const fs::path& errors,
                           std::size_t bytes) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(200);
    const std::string size = "size=" + std::to_string(bytes);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, size.c_str()) != 0) _exit(200);
    const RunResult result = run_korvex(disk, {"../src/REPORT.TXT"});
    write_file(errors, result.err);
    fs::create_directories(after);
    for (const std::string& name : names_in(disk)) fs::copy(disk / name, after / name);
    _exit(result.code < 0 ? 201 : result.code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 200 ? -2 : WEXITSTATUS(status);
}

TEST_F(ChannelFault, DiskFullWhilePartThreeIsWrittenKeepsPartsOneAndTwo) {
  encode(4 * 200 * codec::PAYLOAD_BYTES, 200);  // four parts of 16,380 bytes, four pages each
  const fs::path disk = scratch_.subdirectory("disk");
  const fs::path after = scratch_.file("after");
  const fs::path errors = scratch_.file("errors");
  const int code = encode_onto_small_disk(disk, after, errors, 10 * 4096);
  if (code == -2) GTEST_SKIP() << "no file system of limited size can be mounted here";
  EXPECT_EQ(code, 14);
  EXPECT_EQ(names_in(after), (std::vector<std::string>{"REPORT.L01", "REPORT.L02"}));
  // Both parts are whole and carry the same lines as those of the run on a roomy disk; the two
  // runs' creation stamps may lie a tick apart.
  for (const char* name : {"REPORT.L01", "REPORT.L02"}) {
    SCOPED_TRACE(name);
    const support::ReadPart small = support::read_part(read_file(after / name));
    const support::ReadPart roomy = support::read_part(read_file(source_ / name));
    ASSERT_TRUE(small.well_formed) << small.fault;
    ASSERT_EQ(small.lines.size(), roomy.lines.size());
    for (std::size_t i = 0; i < small.lines.size(); ++i) {
      ASSERT_EQ(small.lines[i].raw, roomy.lines[i].raw) << "line " << i;
    }
    parts::PartHeader header = small.header;
    header.creation_stamp = roomy.header.creation_stamp;
    EXPECT_EQ(header, roomy.header);
  }
  EXPECT_NE(read_file(errors).find("Presumably, Disk full."), std::string::npos);
}

// An output that outgrows the file size limit of its run, as on a full disk.
struct FullCase {
  const char* name;
  std::function<std::vector<std::string>(Sequence&, const fs::path&)>
      prepare;  // damages the parts, writes what lies in the run directory, gives the arguments
  rlim_t limit;
  std::vector<std::string> absent;  // files that must not exist afterwards
  bool older_file = true;           // an older REPORT.TXT lies there (and may be replaced)
};
void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class ChannelFullOutput : public ChannelFault, public ::testing::WithParamInterface<FullCase> {};

TEST_P(ChannelFullOutput, FailedWriteEndsWithExit14AndLeavesNoPartialFile) {
  const FullCase& c = GetParam();
  Sequence parts = encode(300 * codec::PAYLOAD_BYTES, 50);
  RunOptions options;
  if (c.older_file) {
    write_file(run_ / "REPORT.TXT", "the older file");
    set_mtime(run_ / "REPORT.TXT", sample_time(1));
    options.keys = "y";  // it may be replaced
  }
  const std::vector<std::string> args = c.prepare(parts, run_);
  options.file_size_limit = c.limit;
  const RunResult run = run_korvex(run_, args, options);
  EXPECT_EQ(run.code, 14) << run.out << run.err;
  EXPECT_NE(run.err.find("Presumably, Disk full."), std::string::npos) << run.err;
  if (c.older_file) {
    EXPECT_EQ(read_file(run_ / "REPORT.TXT"), "the older file");
    EXPECT_EQ(mtime_of(run_ / "REPORT.TXT"), sample_time(1));
  } else {
    EXPECT_FALSE(fs::exists(run_ / "REPORT.TXT"));
  }
  for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(run_ / name)) << name;
  expect_contained(run_);
}

const FullCase FULL_CASES[] = {
    {"RestoredDataFile",
     [](Sequence& parts, const fs::path& dir) {
       parts.write(dir);
       return std::vector<std::string>{"REPORT"};
     },
     300 * codec::PAYLOAD_BYTES / 2,
     {"REPORT.ERR"}},
    {"RestoredDataFileWithoutOlderFile",
     [](Sequence& parts, const fs::path& dir) {
       parts.write(dir);
       return std::vector<std::string>{"REPORT"};
     },
     300 * codec::PAYLOAD_BYTES / 2,
     {"REPORT.ERR"},
     false},
    {"MergeFile",
     [](Sequence& parts, const fs::path& dir) {
       Sequence copy = parts;
       parts.drop_lines(100, 120);
       copy.drop_lines(110, 130);
       for (Part& part : copy.parts()) part.name[7] = 'C';
       parts.write(dir);
       copy.write(dir);
       return std::vector<std::string>{"REPORT.C01", "-m"};
     },
     4096,
     {"REPORT.L00", "REPORT.ERR"}},
    {"RequestFile",
     [](Sequence& parts, const fs::path& dir) {
       parts.drop_lines(0, 20);  // the data file gets nothing before the gap
       parts.write(dir);
       return std::vector<std::string>{"REPORT"};
     },
     200,
     {"REPORT.ERR"}},
};

INSTANTIATE_TEST_SUITE_P(Outputs, ChannelFullOutput, ::testing::ValuesIn(FULL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The header line of `line` with fields changed.
std::string changed_header(const std::string& line,
                           const std::function<void(parts::PartHeader&)>& change) {
  parts::PartHeader header;
  parts::parse_header_text(text_of(line), header);
  change(header);
  return support::header_line(header);
}

// Hostile part files decoded by the executable.
struct HostileCase {
  const char* name;
  std::function<void(std::vector<Part>&, Rng&)> make;
  std::vector<int> codes;  // exit codes the case may end with
  bool restores = false;   // the file must come back exactly
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::function<void(std::vector<Part>&, Rng&)> first_header(
    std::function<void(parts::PartHeader&)> change) {
  return [change](std::vector<Part>& parts, Rng&) {
    parts[0].lines[0] = changed_header(parts[0].lines[0], change);
  };
}

const HostileCase HOSTILE_CASES[] = {
    // Its header is rebuilt from the next part's, and its lines asked for.
    {"EmptyFirstPart", [](auto& parts, Rng&) { parts[0].lines.clear(); }, {1}},
    {"BinaryJunkFirstPart",
     [](auto& parts, Rng& rng) {
       parts.resize(1);
       parts[0].lines = {rng.bytes(40000) + "\n"};
     },
     {6}},
    {"LineOf100000CharactersAmongTheData",
     [](auto& parts, Rng& rng) {
       std::string line;
       for (int i = 0; i < 100000; ++i) line += static_cast<char>(0x21 + rng.below(90));
       parts[0].lines.insert(parts[0].lines.begin() + 5, line + "\n");
     },
     {0},
     true},
    // Read as 1124 pieces and no line that matches its check: the header search reads on past
    // them, as past a long mail header, and finds the header.
    {"LineOf100000CharactersBeforeTheHeader",
     [](auto& parts, Rng&) {
       parts[0].lines.insert(parts[0].lines.begin(), std::string(100000, 'x') + "\n");
     },
     {0}},
    {"NulBytesInLinesAndALineOfNuls",
     [](auto& parts, Rng&) {
       parts[0].lines[3][10] = '\0';
       parts[1].lines[7][0] = '\0';
       parts[1].lines.insert(parts[1].lines.begin() + 9,
                             std::string(codec::NEWLINE_COLUMN, '\0') + "\n");
       parts[2].lines.insert(parts[2].lines.begin() + 2, std::string(500, '\0') + "\n");
     },
     {0},
     true},
    {"BinaryJunkBetweenTheParts",
     [](auto& parts, Rng& rng) {
       for (Part& part : parts) part.lines.push_back(rng.bytes(3000) + "\n");
     },
     {0},
     true},
    {"TrailerLookingLineEverywhere",
     [](auto& parts, Rng&) {
       const std::string trailer = parts[0].lines[parts[0].lines.size() - 4];
       for (Part& part : parts) {
         for (long i = static_cast<long>(part.lines.size()) - 4; i > 1; i -= 7) {
           part.lines.insert(part.lines.begin() + i, trailer);
         }
       }
     },
     {1}},
    {"PartCountZero", first_header([](auto& h) { h.part_count = 0; }), {1}},
    {"PartCount255", first_header([](auto& h) { h.part_count = 255; }), {0}, true},
    // The later parts, of 40 lines per part, do not belong with such a first part: only its
    // own lines are read, and the rest is requested.
    {"LinesPerPartZero", first_header([](auto& h) { h.lines_per_part = 0; }), {1}},
    {"LinesPerPart65535", first_header([](auto& h) { h.lines_per_part = 65535; }), {1}},
    {"FileSizeZero", first_header([](auto& h) { h.file_size = 0; }), {0}},
    {"FileSizeLargest", first_header([](auto& h) { h.file_size = -1; }), {1, 5}},
    {"FirstLineMinusOne", first_header([](auto& h) { h.first_line = -1; }), {0, 1}},
    {"FirstLineMostNegative", first_header([](auto& h) { h.first_line = INT_MIN; }), {0, 1}},
    {"FirstLineLargest", first_header([](auto& h) { h.first_line = INT_MAX; }), {0, 1}},
    {"DataFileNameWithParent", first_header([](auto& h) { h.file_name = "../REPORT.TX"; }), {5}},
    {"DataFileNameAbsolute", first_header([](auto& h) { h.file_name = "/TMP/REPORT"; }), {5}},
};

class ChannelHostile : public ChannelFault, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(ChannelHostile, NeitherCrashesNorHangsNorWritesOutside) {
  const HostileCase& c = GetParam();
  Sequence parts = encode(120 * codec::PAYLOAD_BYTES - 5, 40);
  Rng rng(7);
  c.make(parts.parts(), rng);
  parts.write(run_);
  const std::vector<std::string> before = names_in(run_);
  RunOptions options;
  options.timeout_seconds = 120;
  const RunResult run = run_korvex(run_, {"REPORT"}, options);
  ASSERT_TRUE(run.exited()) << "signal " << run.signal << (run.timed_out ? " (timed out)" : "");
  EXPECT_FALSE(run.sanitizer_report()) << run.err;
  EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), run.code), c.codes.end())
      << "exit " << run.code << "\n"
      << run.err;
  expect_contained(run_);
  std::vector<std::string> written;
  for (const std::string& name : names_in(run_)) {
    if (std::find(before.begin(), before.end(), name) == before.end()) written.push_back(name);
  }
  if (c.restores) {
    EXPECT_EQ(written, std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(read_file(run_ / "REPORT.TXT"), data_);
  } else if (run.code == 1) {
    EXPECT_EQ(written, std::vector<std::string>{"REPORT.ERR"});
  } else if (run.code != 0) {
    EXPECT_TRUE(written.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ChannelHostile, ::testing::ValuesIn(HOSTILE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A request file whose header names a data file outside the current directory is refused by
// the correction job before it reads anything.
TEST_F(ChannelFault, RequestNamingAFileOutsideIsRefused) {
  Sequence parts = encode(120 * codec::PAYLOAD_BYTES, 40);
  parts.drop_lines(50, 60);
  parts.write(run_);
  ASSERT_EQ(run_korvex(run_, {"REPORT"}).code, 1);
  for (const char* name : {"../REPORT.TX", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    Part request;
    request.name = "EVIL.ERR";
    request.lines = split_lines(read_file(run_ / "REPORT.ERR"));
    request.lines[0] = changed_header(request.lines[0], [name](auto& h) { h.file_name = name; });
    write_file(run_ / request.name, request.bytes());
    const std::vector<std::string> before = names_in(run_);
    const RunResult run = run_korvex(run_, {"evil.err"});
    EXPECT_EQ(run.code, 5) << run.err;
    EXPECT_EQ(names_in(run_), before);
    expect_contained(run_);
  }
}

}  // namespace
}  // namespace korvex::e2e
