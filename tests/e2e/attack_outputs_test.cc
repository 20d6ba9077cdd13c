// Attacks on the outputs of a run and on what it shows: FIFOs at output names, names that carry a
// terminal's escape sequences or a Windows device's name, the stamp file of a killed run, and the
// live hidden file of a run that this one cannot see. Each case: what the directory holds, the
// command, its exit code, the files it leaves, and nothing outside the directory touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "e2e/decode_verdict.h"
#include "encoder/request_writer.h"
#include "support/part_file_reader.h"

namespace korvex::e2e {
namespace {

const std::string DATA = sample_bytes(300 * 72, 23);

// The parts of REPORT.TXT (or of `file_name` in their headers), 100 lines each, in `dir`.
Sequence parts_of(const std::string& file_name = "REPORT.TXT", char letter = 'L') {
  support::SequenceLayout layout;
  layout.file_name = file_name;
  layout.letter = letter;
  layout.tag = letter == 'L' ? "ORG" : "COR";
  layout.lines_per_part = 100;
  return Sequence::encoded(DATA, layout);
}

bool fifo_at(const fs::path& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

std::vector<std::string> hidden_in(const fs::path& dir) {
  std::vector<std::string> hidden;
  for (const std::string& name : names_in(dir)) {
    if (name.front() == '.') hidden.push_back(name);
  }
  return hidden;
}

// This machine's name as the hidden names of outputs carry it.
std::string host_tag() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  std::string tag;
  for (const char* c = name; *c != '\0' && tag.size() < 16; ++c) {
    const bool plain =
        (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    tag += plain ? *c : '_';
  }
  return tag.empty() ? "_" : tag;
}

// A process id that no process of this PID namespace has: that of a child already reaped.
long gone_pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return static_cast<long>(child);
}

// Starts korvex with `args` in `dir`, lets it stop at `stop_at` and kills it there (SIGKILL).
void kill_run_at(const fs::path& dir, const std::vector<std::string>& args,
                 const std::string& stop_at) {
  RunOptions options;
  options.stop_at = stop_at;
  StartedRun run = start_korvex(dir, args, options);
  ASSERT_TRUE(run.wait_until_stopped()) << run.finish().err;
  run.kill();
  EXPECT_EQ(run.finish().signal, SIGKILL);
}

class AttackOutputs;

struct AttackCase {
  const char* name;
  std::function<void(AttackOutputs&)> setup;
  std::vector<std::string> args;
  int code;
  std::function<void(AttackOutputs&, const RunResult&)> check;
  std::string keys;
};
void PrintTo(const AttackCase& c, std::ostream* os) { *os << c.name; }

class AttackOutputs : public ::testing::TestWithParam<AttackCase> {
 public:
  ~AttackOutputs() override {
    if (held_ >= 0) close(held_);
  }

  support::TempDir scratch_;
  fs::path run_ = scratch_.subdirectory("run");
  fs::path outside_ = fs::path(scratch_.path()) / "outside.txt";
  int held_ = -1;  // a descriptor the case keeps open during the run
};

// No byte of a control character a terminal acts on beyond the line ends, tabs and the bell the
// messages use, no C1 control in either form, and no byte that begins no UTF-8 sequence.
void expect_safe_text(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool allowed_control = c == '\n' || c == '\r' || c == '\a' || c == '\t' || c == '\b';
    EXPECT_FALSE((c < 0x20 && !allowed_control) || c == 0x7F)
        << "control " << int{c} << " at " << i << " of: " << text;
    EXPECT_FALSE(c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
        << "C1 control at " << i;
    EXPECT_FALSE(c == 0x9B || c == 0xFF) << "raw byte " << int{c} << " at " << i;
  }
}

TEST_P(AttackOutputs, EndsAsItShould) {
  const AttackCase& c = GetParam();
  write_file(outside_, "outside, untouched");
  c.setup(*this);
  RunOptions options;
  options.keys = c.keys;
  options.timeout_seconds = 30;
  const RunResult run = run_korvex(run_, c.args, options);
  ASSERT_FALSE(run.timed_out) << "the run waited forever";
  EXPECT_EQ(run.code, c.code) << run.out << run.err;
  expect_safe_text(run.out + run.err);
  c.check(*this, run);
  EXPECT_EQ(read_file(outside_), "outside, untouched");
  EXPECT_EQ(names_in(scratch_.path()), (std::vector<std::string>{"outside.txt", "run"}));
}

constexpr int REFUSED = 5;
constexpr int CANNOT_OPEN = 12;

const AttackCase CASES[] = {
    {"FifoWithoutReaderAtTheRestoredFile",
     [](AttackOutputs& t) {
       parts_of().write(t.run_);
       ASSERT_EQ(mkfifo((t.run_ / "REPORT.TXT").c_str(), 0600), 0);
     },
     {"REPORT"},
     CANNOT_OPEN,
     [](AttackOutputs& t, const RunResult& run) {
       EXPECT_NE(run.err.find("'REPORT.TXT'  cannot be opened: no program reads the FIFO"),
                 std::string::npos)
           << run.err;
       EXPECT_TRUE(fifo_at(t.run_ / "REPORT.TXT"));
       EXPECT_EQ(hidden_in(t.run_), std::vector<std::string>{});
     },
     "y"},
    {"FifoWithoutReaderAtTheRequest",
     [](AttackOutputs& t) {
       Sequence parts = parts_of();
       parts.drop_lines(150, 160);
       parts.write(t.run_);
       ASSERT_EQ(mkfifo((t.run_ / "REPORT.ERR").c_str(), 0600), 0);
     },
     {"REPORT"},
     CANNOT_OPEN,
     [](AttackOutputs& t, const RunResult& run) {
       EXPECT_NE(run.err.find("'REPORT.ERR'  cannot be opened: no program reads the FIFO"),
                 std::string::npos)
           << run.err;
       EXPECT_TRUE(fifo_at(t.run_ / "REPORT.ERR"));
       EXPECT_EQ(hidden_in(t.run_), std::vector<std::string>{});
     },
     "y"},
    {"EscapeSequenceInTheHeaderName",
     [](AttackOutputs& t) { parts_of("A\x1b]0;X\a").write(t.run_); },
     {"REPORT"},
     REFUSED,
     [](AttackOutputs& t, const RunResult& run) {
       EXPECT_NE(run.err.find("Data file name  'A?]0;X?'"), std::string::npos) << run.err;
       EXPECT_EQ(names_in(t.run_).size(), 3u) << "the parts only";
     },
     ""},
    {"C1ControlAndInvalidUtf8InTheHeaderName",
     [](AttackOutputs& t) { parts_of("B\xc2\x9b\xff.TXT").write(t.run_); },
     {"REPORT"},
     REFUSED,
     [](AttackOutputs& t, const RunResult& run) {
       EXPECT_NE(run.err.find("Data file name  'B???.TXT'"), std::string::npos) << run.err;
       EXPECT_EQ(names_in(t.run_).size(), 3u) << "the parts only";
     },
     ""},
    {"EscapeSequenceInTheCorrectionFilesName",
     [](AttackOutputs& t) {
       parts_of().write(t.run_);
       parts_of("X\x1b[2J", 'C').write(t.run_);
     },
     {"REPORT.C01"},
     7,
     [](AttackOutputs& t, const RunResult& run) {
       EXPECT_NE(run.err.find("'X?[2J'"), std::string::npos) << run.err;
       EXPECT_EQ(names_in(t.run_).size(), 6u) << "the parts only";
     },
     ""},
    {"EscapeSequenceInTheRequestsDataName",
     [](AttackOutputs& t) {
       RequestContents request;
       request.data_name = "R\x1b[2J";
       request.ranges = {{0, 5}};
       write_file(t.run_ / "REPORT.ERR", request_file_bytes(request));
     },
     {"REPORT.ERR"},
     REFUSED,
     [](AttackOutputs& t, const RunResult& run) {
       EXPECT_NE(run.err.find("'R?[2J'"), std::string::npos) << run.err;
       EXPECT_EQ(names_in(t.run_), std::vector<std::string>{"REPORT.ERR"});
     },
     ""},
    {"EscapeSequenceInTheCommandLinesName",
     [](AttackOutputs& t) { write_file(t.run_ / "long\x1b[2Jname.txt", DATA); },
     {"long\x1b[2Jname.txt"},
     0,
     [](AttackOutputs& t, const RunResult& run) {
       EXPECT_NE(run.out.find("Name  'long?[2Jname.txt'  does not fit 8.3"), std::string::npos)
           << run.out;
       EXPECT_TRUE(fs::exists(t.run_ / "LONG__2J.L01"));
     },
     ""},
    {"ConsoleInputAsTheHeaderName",
     [](AttackOutputs& t) { parts_of("CONIN$").write(t.run_); },
     {"REPORT"},
     REFUSED,
     [](AttackOutputs& t, const RunResult& run) {
       EXPECT_NE(run.err.find("'CONIN$'  is the name of a device on DOS and Windows"),
                 std::string::npos)
           << run.err;
       EXPECT_FALSE(fs::exists(t.run_ / "CONIN$"));
     },
     ""},
    {"ConsoleOutputAsTheEncodedName",
     [](AttackOutputs& t) { write_file(t.run_ / "conout$.txt", DATA); },
     {"conout$.txt"},
     0,
     [](AttackOutputs& t, const RunResult&) {
       EXPECT_TRUE(fs::exists(t.run_ / "CONOUT$_.L01"));
       EXPECT_FALSE(fs::exists(t.run_ / "CONOUT$.L01"));
       EXPECT_EQ(support::read_part(read_file(t.run_ / "CONOUT$_.L01")).header.file_name,
                 "CONOUT$_.TXT");
     },
     ""},
    {"StampFileOfAKilledEncode",
     [](AttackOutputs& t) {
       write_file(t.run_ / "REPORT.TXT", DATA);
       kill_run_at(t.run_, {"REPORT.TXT", "-s", "100"}, "write #1");
       EXPECT_FALSE(fs::exists(t.run_ / "REPORT.L00"));
     },
     {"REPORT.TXT", "-s", "100"},
     0,
     [](AttackOutputs& t, const RunResult&) {
       EXPECT_EQ(names_in(t.run_), (std::vector<std::string>{"REPORT.L01", "REPORT.L02",
                                                             "REPORT.L03", "REPORT.TXT"}));
     },
     ""},
    {"StampFileOfAKilledAnswer",
     [](AttackOutputs& t) {
       write_file(t.run_ / "REPORT.TXT", DATA);
       set_mtime(t.run_ / "REPORT.TXT", sample_time());
       ASSERT_EQ(run_korvex(t.run_, {"REPORT.TXT", "-s", "100"}).code, 0);
       const fs::path receiver = t.run_ / "receiver";
       fs::create_directory(receiver);
       Sequence parts = Sequence::load(t.run_.string(), "REPORT", 'L');
       parts.drop_lines(150, 160);
       parts.write(receiver.string());
       ASSERT_EQ(run_korvex(receiver, {"REPORT"}).code, 1);
       fs::copy_file(receiver / "REPORT.ERR", t.run_ / "REPORT.ERR");
       fs::remove_all(receiver);
       kill_run_at(t.run_, {"REPORT.ERR"}, "write #1");
       EXPECT_FALSE(fs::exists(t.run_ / "REPORT.C00"));
     },
     {"REPORT.ERR"},
     0,
     [](AttackOutputs& t, const RunResult&) {
       EXPECT_TRUE(fs::exists(t.run_ / "REPORT.C01"));
       EXPECT_FALSE(fs::exists(t.run_ / "REPORT.C00"));
       EXPECT_EQ(hidden_in(t.run_), std::vector<std::string>{});
     },
     ""},
    {"LiveFileOfARunInAnotherPidNamespace",
     [](AttackOutputs& t) {
       parts_of().write(t.run_);
       // Its pid means nothing here, its host name is this one's; the run holds its lock.
       char name[128];
       std::snprintf(name, sizeof name, ".REPORT.TXT.%ld-%s-0123abcd.part", gone_pid(),
                     host_tag().c_str());
       write_file(t.run_ / name, "being written");
       t.held_ = open((t.run_ / name).c_str(), O_RDONLY | O_CLOEXEC);
       ASSERT_GE(t.held_, 0);
       ASSERT_EQ(flock(t.held_, LOCK_EX), 0);
     },
     {"REPORT"},
     0,
     [](AttackOutputs& t, const RunResult&) {
       EXPECT_EQ(read_file(t.run_ / "REPORT.TXT"), DATA);
       EXPECT_EQ(hidden_in(t.run_).size(), 1u) << "the live run's file stays";
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, AttackOutputs, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::e2e
