// Runs of the executable in a directory that works against them: links at output names, a second
// run writing the same name, closed standard descriptors, file size limits, closed pipes, inputs
// that never end, too little memory and leftovers of a killed run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/decode_verdict.h"
#include "support/part_file_reader.h"

namespace korvex::e2e {
namespace {

class HostileDirectory : public ::testing::Test {
 protected:
  // REPORT.TXT of `size` bytes encoded with `lines_per_part`; the parts lie in the run directory.
  Sequence encode(std::size_t size, int lines_per_part) {
    Rng rng(size + 17);
    data_ = sample_bytes(rng, size);
    write_file(source_ / "REPORT.TXT", data_);
    set_mtime(source_ / "REPORT.TXT", sample_time());
    const RunResult run = run_korvex(source_, {"REPORT.TXT", "-s", std::to_string(lines_per_part)});
    EXPECT_EQ(run.code, 0) << run.err;
    Sequence parts = Sequence::load(source_, "REPORT", 'L');
    parts.write(run_);
    return parts;
  }

  // The hidden entries of `dir`: files being written, or left behind.
  static std::vector<std::string> hidden_in(const fs::path& dir) {
    std::vector<std::string> hidden;
    for (const std::string& name : names_in(dir)) {
      if (name.front() == '.') hidden.push_back(name);
    }
    return hidden;
  }

  void expect_restored(const RunResult& run) {
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(read_file(run_ / "REPORT.TXT"), data_);
    EXPECT_EQ(mtime_of(run_ / "REPORT.TXT"), sample_time());
    EXPECT_EQ(hidden_in(run_), std::vector<std::string>{});
  }

  support::TempDir scratch_;
  fs::path source_ = scratch_.subdirectory("src");
  fs::path run_ = scratch_.subdirectory("run");
  std::string data_;
};

// A link at an output name is replaced by the output; what it points at, inside the directory or
// outside it, stays as it was, and a dangling one creates nothing.
struct LinkCase {
  const char* name;
  const char* link;    // the output name the link stands at
  const char* target;  // relative to the run directory
  bool target_exists;
  bool with_gap;  // the run ends with a request file
  std::vector<std::string> args;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkAtOutput : public HostileDirectory, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkAtOutput, IsReplacedNeverFollowed) {
  const LinkCase& c = GetParam();
  Sequence parts = encode(300 * 72, 100);
  if (c.with_gap) {
    parts.drop_lines(150, 160);
    parts.write(run_);
  }
  const fs::path target = run_ / c.target;
  if (c.target_exists) write_file(target, "must stay");
  fs::create_symlink(c.target, run_ / c.link);
  RunOptions options;
  options.keys = "y";  // the link is an entry of that name: the run asks first
  const RunResult run = run_korvex(run_, c.args, options);
  EXPECT_EQ(run.code, c.with_gap ? 1 : 0) << run.err;
  EXPECT_FALSE(fs::is_symlink(run_ / c.link));
  EXPECT_TRUE(fs::is_regular_file(run_ / c.link));
  if (c.target_exists) {
    EXPECT_EQ(read_file(target), "must stay");
  } else {
    EXPECT_FALSE(fs::exists(target));
  }
  EXPECT_EQ(hidden_in(run_), std::vector<std::string>{});
}

const LinkCase LINK_CASES[] = {
    {"DanglingLinkAtTheDataFile", "REPORT.TXT", "../outside.txt", false, false, {"REPORT"}},
    {"LinkAtTheDataFileToAFile", "REPORT.TXT", "../outside.txt", true, false, {"REPORT"}},
    {"LinkAtTheRequestFile", "REPORT.ERR", "../outside.err", true, true, {"REPORT"}},
    {"DanglingLinkAtTheRequestFile", "REPORT.ERR", "elsewhere.err", false, true, {"REPORT"}},
};

INSTANTIATE_TEST_SUITE_P(Outputs, LinkAtOutput, ::testing::ValuesIn(LINK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileDirectory, LinkAtAPartNameIsReplacedByThePart) {
  encode(300 * 72, 100);
  write_file(run_ / "REPORT.TXT", data_);
  for (const Part& part : Sequence::load(run_, "REPORT", 'L').parts()) fs::remove(run_ / part.name);
  write_file(scratch_.path() + "/outside.l02", "must stay");
  fs::create_symlink("../outside.l02", run_ / "REPORT.L02");
  const RunResult run = run_korvex(run_, {"REPORT.TXT", "-s", "100"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(read_file(scratch_.path() + "/outside.l02"), "must stay");
  EXPECT_EQ(Sequence::load(run_, "REPORT", 'L').size(), 3u);
  EXPECT_FALSE(fs::is_symlink(run_ / "REPORT.L02"));
}

// Two runs in one directory restore the same name from different sources at the same time. Each
// run's file is whole: the name ends up with one of the two contents, never a mixture.
TEST_F(HostileDirectory, TwoRunsRestoringOneNameNeverMixTheirData) {
  encode(400 * 72, 100);
  const std::string first = data_;
  // OTHER.L01... restore REPORT.TXT too, with other bytes.
  Rng rng(99);
  const std::string second = sample_bytes(rng, 400 * 72);
  write_file(source_ / "REPORT.TXT", second);
  set_mtime(source_ / "REPORT.TXT", sample_time());
  RunOptions replace;
  replace.keys = "y";
  ASSERT_EQ(run_korvex(source_, {"REPORT.TXT", "-s", "100"}, replace).code, 0);
  for (Part part : Sequence::load(source_, "REPORT", 'L').parts()) {
    part.name.replace(0, 6, "OTHER");
    write_file(run_ / part.name, part.bytes());
  }
  for (int round = 0; round < 40; ++round) {
    fs::remove(run_ / "REPORT.TXT");
    StartedRun one = start_korvex(run_, {"REPORT"}, replace);
    StartedRun two = start_korvex(run_, {"OTHER"}, replace);
    const RunResult first_run = one.finish();
    const RunResult second_run = two.finish();
    ASSERT_EQ(first_run.code, 0) << "round " << round << ": " << first_run.err;
    ASSERT_EQ(second_run.code, 0) << "round " << round << ": " << second_run.err;
    const std::string result = read_file(run_ / "REPORT.TXT");
    ASSERT_TRUE(result == first || result == second) << "round " << round;
    ASSERT_EQ(hidden_in(run_), std::vector<std::string>{}) << "round " << round;
  }
}

TEST_F(HostileDirectory, ClosedStandardInputAndOutputCostNothing) {
  encode(300 * 72, 100);
  RunOptions options;
  options.close_input_and_output = true;
  expect_restored(run_korvex(run_, {"REPORT"}, options));
}

// A closed pipe on standard output (korvex ... | head -c 10) is no reason to lose a file.
TEST_F(HostileDirectory, ClosedPipeOnStandardOutputCostsNothing) {
  encode(300 * 72, 20);
  RunOptions options;
  options.output_to_closed_pipe = true;
  expect_restored(run_korvex(run_, {"REPORT"}, options));
  // The encode job writes a progress dot for every 16th line: 15 parts, all whole.
  write_file(run_ / "REPORT.TXT", data_);
  for (const Part& part : Sequence::load(run_, "REPORT", 'L').parts()) fs::remove(run_ / part.name);
  const RunResult run = run_korvex(run_, {"REPORT.TXT", "-s", "20"}, options);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Sequence::load(run_, "REPORT", 'L').size(), 15u);
  EXPECT_EQ(hidden_in(run_), std::vector<std::string>{});
}

// At the file size limit the encode job ends with exit 14; finished parts stay whole, nothing
// else stays, and the next run starts without a question.
TEST_F(HostileDirectory, FileSizeLimitEndsAnEncodeCleanly) {
  Rng rng(5);
  data_ = sample_bytes(rng, 3 * 14400);
  write_file(run_ / "REPORT.TXT", data_);
  RunOptions options;
  options.file_size_limit = 10000;  // below a part of 200 lines (16,380 bytes); reading is free
  const RunResult limited = run_korvex(run_, {"REPORT.TXT"}, options);
  EXPECT_EQ(limited.code, 14) << limited.err;
  EXPECT_EQ(hidden_in(run_), std::vector<std::string>{});
  EXPECT_EQ(names_in(run_), std::vector<std::string>{"REPORT.TXT"}) << "no part, no REPORT.L00";
  const RunResult again = run_korvex(run_, {"REPORT.TXT"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(Sequence::load(run_, "REPORT", 'L').size(), 3u);
}

// A request file that the user let the run replace stays whole when writing the new one fails.
TEST_F(HostileDirectory, FailedRequestKeepsTheOlderRequest) {
  Sequence parts = encode(300 * 72, 50);
  parts.drop_lines(0, 20);
  parts.write(run_);
  write_file(run_ / "REPORT.ERR", "the older request");
  RunOptions options;
  options.keys = "y";
  options.file_size_limit = 200;
  const RunResult run = run_korvex(run_, {"REPORT"}, options);
  EXPECT_EQ(run.code, 14) << run.err;
  EXPECT_EQ(read_file(run_ / "REPORT.ERR"), "the older request");
  EXPECT_EQ(hidden_in(run_), std::vector<std::string>{});
}

// Parts that are not regular files are refused by name, never read forever.
TEST_F(HostileDirectory, DeviceAsALaterPartIsPassedOverAndItsLinesRequested) {
  encode(300 * 72, 100);
  fs::remove(run_ / "REPORT.L02");
  fs::create_symlink("/dev/zero", run_ / "REPORT.L02");
  RunOptions options;
  options.timeout_seconds = 20;
  const RunResult run = run_korvex(run_, {"REPORT"}, options);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_NE(run.err.find("File  'REPORT.L02'  is not a regular file; it is not read."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(support::requested_ranges(read_file(run_ / "REPORT.ERR")),
            (std::vector<support::Range>{{100, 199}}));
}

TEST_F(HostileDirectory, FifoAsTheNamedInputIsRefused) {
  encode(300 * 72, 100);
  fs::remove(run_ / "REPORT.L01");
  ASSERT_EQ(mkfifo((run_ / "REPORT.L01").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((run_ / "REPORT.ERR").c_str(), 0600), 0);
  RunOptions options;
  options.timeout_seconds = 20;
  for (const char* argument : {"REPORT", "REPORT.ERR"}) {
    SCOPED_TRACE(argument);
    const RunResult run = run_korvex(run_, {argument}, options);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.code, 5) << run.err;
    EXPECT_NE(run.err.find("is not a regular file; it is not read."), std::string::npos) << run.err;
  }
}

// A FIFO under the saved name given ("REPORT (1).L01") is refused by that name: neither read nor
// replaced by the REPORT.L01 beside it.
TEST_F(HostileDirectory, FifoUnderTheSavedNameGivenIsRefusedByThatName) {
  encode(300 * 72, 100);
  ASSERT_EQ(mkfifo((run_ / "REPORT (1).L01").c_str(), 0600), 0);
  RunOptions options;
  options.timeout_seconds = 20;
  const RunResult run = run_korvex(run_, {"REPORT (1).L01"}, options);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.code, 5) << run.err;
  EXPECT_NE(run.err.find("File  'REPORT (1).L01'  is not a regular file; it is not read."),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(run_ / "REPORT.TXT"));
}

// With too little memory a run either does its job or ends with exit 16 and leaves nothing; it
// never aborts. The limits step up from one the program cannot even be loaded under to one it
// runs in; from the first run that started, every run must end in order.
TEST_F(HostileDirectory, TooLittleMemoryEndsTheRunInOrder) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs far more address space than any limit here";
#else
  encode(300 * 72, 100);
  RunOptions options;
  int out_of_memory = 0;
  bool started = false;
  bool succeeded = false;
  for (rlim_t limit = 512 * 1024; !succeeded && limit < (rlim_t{64} << 20); limit += 16 * 1024) {
    fs::remove(run_ / "REPORT.TXT");
    options.address_space_limit = limit;
    const RunResult run = run_korvex(run_, {"REPORT"}, options);
    // The loader ends a process it cannot set up with exit 127 (the program never does) or
    // crashes in it before the program prints a word.
    const bool nothing_done =
        run.out.empty() && hidden_in(run_).empty() && !fs::exists(run_ / "REPORT.TXT");
    const bool not_loaded = run.code == 127 || (!run.exited() && run.err.empty());
    if (!started && not_loaded && nothing_done) continue;
    started = true;
    ASSERT_TRUE(run.exited()) << "limit " << limit << ": signal " << run.signal;
    ASSERT_TRUE(run.code == 0 || run.code == 16) << "limit " << limit << ": " << run.err;
    ASSERT_EQ(hidden_in(run_), std::vector<std::string>{}) << "limit " << limit;
    if (run.code == 16) {
      ++out_of_memory;
      EXPECT_FALSE(fs::exists(run_ / "REPORT.TXT"));
      EXPECT_NE(run.err.find("Not enough memory available"), std::string::npos) << run.err;
    }
    succeeded = run.code == 0;
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GT(out_of_memory, 0) << "no limit made the run run out of memory";
  EXPECT_EQ(read_file(run_ / "REPORT.TXT"), data_);
#endif
}

// A run killed while it writes the file it replaces leaves that file's hidden name (a new name is
// written without a name and leaves nothing); the next run of the job removes it once the killed
// run is gone. The run stops itself as soon as it has created the hidden file, and is killed
// there.
TEST_F(HostileDirectory, LeftoversOfAKilledRunAreRemovedByTheNextRun) {
  Sequence parts = encode(300 * 72, 100);
  Sequence damaged = parts;
  damaged.drop_lines(120, 130);
  damaged.write(run_);
  write_file(run_ / "REPORT.ERR", "an older request");
  write_file(run_ / "REPORT.TXT", "an older file");
  RunOptions stopping;
  stopping.keys = "y";  // REPORT.TXT may be replaced
  stopping.stop_at = "create .REPORT.TXT.*";
  StartedRun killed = start_korvex(run_, {"REPORT"}, stopping);
  ASSERT_TRUE(killed.wait_until_stopped()) << killed.finish().err;
  killed.kill();
  const RunResult gone = killed.finish();
  EXPECT_EQ(gone.signal, SIGKILL);
  ASSERT_EQ(hidden_in(run_).size(), 1u) << "the killed run's restored file";
  EXPECT_TRUE(hidden_in(run_)[0].starts_with(".REPORT.TXT.")) << hidden_in(run_)[0];
  EXPECT_EQ(read_file(run_ / "REPORT.ERR"), "an older request");
  EXPECT_EQ(read_file(run_ / "REPORT.TXT"), "an older file");
  parts.write(run_);
  RunOptions options;
  options.keys = "y";
  expect_restored(run_korvex(run_, {"REPORT"}, options));
}

// A private file that the run may replace stays private.
TEST_F(HostileDirectory, ReplacedPrivateFileStaysPrivate) {
  encode(300 * 72, 100);
  write_file(run_ / "REPORT.TXT", "older, private");
  ASSERT_EQ(chmod((run_ / "REPORT.TXT").c_str(), 0600), 0);
  RunOptions options;
  options.keys = "y";
  expect_restored(run_korvex(run_, {"REPORT"}, options));
  struct stat info;
  ASSERT_EQ(stat((run_ / "REPORT.TXT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace korvex::e2e
