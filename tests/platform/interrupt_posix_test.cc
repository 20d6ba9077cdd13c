// Interrupts in a child process: files still being written are deleted, complete files and
// devices stay, ignored signals stay ignored, and a raw key read gives the terminal back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using support::TempDir;

// The number of hidden entries in `dir`: files being written, or left behind.
std::size_t hidden_count(const TempDir& dir) {
  std::size_t count = 0;
  for (const std::string& name : support::names_in(dir.path())) count += name.front() == '.';
  return count;
}

// Waits until process `pid` sleeps in a system call (state S in /proc/PID/stat), for at most
// ten seconds; false when it did not, or ended.
bool wait_until_asleep(pid_t pid) {
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  for (int i = 0; i < 10000; ++i) {
    const std::string fields = support::read_file(stat);
    const std::size_t name_end = fields.rfind(") ");
    if (name_end == std::string::npos) return false;  // gone
    const char state = fields[name_end + 2];
    if (state == 'S') return true;
    if (state == 'Z' || state == 'X') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Starts `body` in a child process, which ends with its result; returns the child's id.
template <typename Body>
pid_t start_child(Body body) {
  std::fflush(nullptr);  // nothing buffered in the test program may be written twice
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// The exit code of the child, or -1 when it ended otherwise.
int exit_code_of(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InterruptTest, DeletesFilesBeingWrittenAndKeepsCompleteOnes) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const std::string complete = dir.file("REPORT.L01");
    const std::string open_text = dir.file("REPORT.L02");
    const std::string open_bytes = dir.file("REPORT.TXT");
    const pid_t pid = start_child([&] {
      install_interrupt_cleanup();
      auto done = OutputFile::create(complete, FileMode::TEXT, 8192);
      auto text = OutputFile::create(open_text, FileMode::TEXT, 16);
      auto bytes = OutputFile::create(open_bytes, FileMode::BYTES, 8192);
      auto device = OutputFile::create("/dev/null", FileMode::BYTES, 8192);
      if (!done || !text || !bytes || !device) return 1;
      if (!done->write("all\n", 4) || !done->close()) return 2;
      for (int i = 0; i < 10; ++i) text->write("a line\n", 7);  // partly on disk already
      bytes->write("x", 1);
      kill(getpid(), sig);
      return 3;  // not reached: the handler ends the process
    });
    EXPECT_EQ(exit_code_of(pid), 130);
    EXPECT_TRUE(file_exists(complete));
    EXPECT_FALSE(file_exists(open_text));
    EXPECT_FALSE(file_exists(open_bytes));
    EXPECT_EQ(hidden_count(dir), 0u) << "the files being written are deleted";
    EXPECT_TRUE(file_exists("/dev/null")) << "a device is never deleted";
  }
}

// A FIFO that no program reads is not waited for: creating an output there fails at once
// (ENXIO) and the FIFO stays. One with a reader is written as a pipe is, waiting while the reader
// does not read: an interrupt during that wait ends the run, deletes the files being written and
// keeps the FIFO.
TEST(InterruptTest, EndsAWaitForAFifoReaderAndKeepsTheFifo) {
  TempDir dir;
  const std::string fifo = dir.file("REPORT.L01");
  const std::string earlier = dir.write("REPORT.TXT", "older");  // replaced: a hidden name
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  errno = 0;
  EXPECT_FALSE(OutputFile::create(fifo, FileMode::BYTES, 8192));
  EXPECT_EQ(errno, ENXIO);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // opened, never read
  ASSERT_GE(reader, 0);
  const pid_t pid = start_child([&] {
    alarm(10);  // a wait the interrupt fails to end kills the child instead of the test
    install_interrupt_cleanup();
    auto open_bytes = OutputFile::create(earlier, FileMode::BYTES, 8192);
    if (!open_bytes) return 1;
    auto pipe = OutputFile::create(fifo, FileMode::BYTES, 8192);
    if (!pipe) return 2;
    const std::string block(1 << 20, 'x');  // more than a pipe holds: the write waits
    pipe->write(block.data(), block.size());
    pipe->close();
    return 3;
  });
  for (int i = 0; i < 5000 && hidden_count(dir) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(hidden_count(dir), 1u);
  ASSERT_TRUE(wait_until_asleep(pid)) << "the child does not wait for the FIFO's reader";
  kill(pid, SIGINT);
  EXPECT_EQ(exit_code_of(pid), 130);
  close(reader);
  EXPECT_EQ(support::read_file(earlier), "older");
  EXPECT_EQ(hidden_count(dir), 0u) << "the file being written is deleted";
  struct stat info;
  ASSERT_EQ(stat(fifo.c_str(), &info), 0) << "a FIFO is never deleted";
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(InterruptTest, IgnoredSignalsStayIgnored) {
  TempDir dir;
  const std::string path = dir.file("REPORT.L01");
  const pid_t pid = start_child([&] {
    signal(SIGHUP, SIG_IGN);  // as under nohup
    install_interrupt_cleanup();
    install_interrupt_cleanup();
    auto file = OutputFile::create(path, FileMode::TEXT, 8192);
    if (!file) return 1;
    kill(getpid(), SIGHUP);
    return file->write("line\n", 5) && file->close() ? 0 : 2;
  });
  EXPECT_EQ(exit_code_of(pid), 0);
  EXPECT_TRUE(file_exists(path));
}

// A pseudo-terminal pair: the test types on the master side, the console reads the slave side.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      GTEST_SKIP() << "no pseudo-terminals here";
    }
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
    ASSERT_NE(cooked_.c_lflag & ICANON, 0u);
    ASSERT_NE(cooked_.c_lflag & ECHO, 0u);
  }
  void TearDown() override {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  void type(const char* keys) {
    ASSERT_EQ(write(master_, keys, strlen(keys)), (ssize_t)strlen(keys));
  }

  // Waits until the slave side has left canonical mode, that is, a key read is waiting.
  bool wait_for_raw_mode() {
    for (int i = 0; i < 5000; ++i) {
      termios now;
      if (tcgetattr(slave_, &now) == 0 && (now.c_lflag & ICANON) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  bool settings_restored() {
    termios now;
    return tcgetattr(slave_, &now) == 0 && now.c_lflag == cooked_.c_lflag &&
           now.c_cc[VMIN] == cooked_.c_cc[VMIN] && now.c_cc[VTIME] == cooked_.c_cc[VTIME];
  }

  // In the child: reads one key through a console on the slave side.
  int read_one_key() {
    install_interrupt_cleanup();
    std::FILE* in = fdopen(slave_, "r");
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (in == nullptr || sink == nullptr) return 101;
    Console console(sink, sink, in, {.keyboard_terminal = true});
    return console.read_key();
  }

  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
};

TEST_F(PseudoTerminal, ReadKeyDiscardsTypedAheadInputAndRestoresTheSettings) {
  type("zz\n");
  pollfd ready{slave_, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 5000), 1) << "the typed-ahead line must be waiting";
  const pid_t pid = start_child([&] { return read_one_key(); });
  ASSERT_TRUE(wait_for_raw_mode());
  type("k");
  EXPECT_EQ(exit_code_of(pid), 'k');
  EXPECT_TRUE(settings_restored());
}

TEST_F(PseudoTerminal, InterruptDuringKeyReadRestoresTheSettings) {
  const pid_t pid = start_child([&] { return read_one_key(); });
  ASSERT_TRUE(wait_for_raw_mode());
  kill(pid, SIGINT);
  EXPECT_EQ(exit_code_of(pid), 130);
  EXPECT_TRUE(settings_restored());
}

}  // namespace
}  // namespace korvex::platform
