// The program runner of the whole-program tests: fork and exec (or the entry in the child, or in
// this process), the run's streams in a temporary directory of its own, a time limit over
// waitpid. Built on POSIX systems only, into korvex_program_run (tests/CMakeLists.txt), which
// names the executable, its table file and the stop-point library.
#include "support/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "driver/command_line.h"
#include "platform/console.h"

namespace korvex::support {

namespace fs = std::filesystem;

namespace {

// The program's entry in a test process is told the free memory of the usual run.
constexpr std::uint32_t FREE_MEMORY = 1u << 20;

constexpr const char* KEYS = "keys";
constexpr const char* OUT = "out";
constexpr const char* ERR = "err";

// Exit codes of a child that could not become the run (never the program's own).
constexpr int CHILD_NO_DIRECTORY = 120;
constexpr int CHILD_NO_STREAMS = 121;
constexpr int CHILD_NO_LIMIT = 122;
constexpr int CHILD_NO_EXEC = 127;

// The directory of the built table file for bit-error correction, share/korvex/ of the build
// tree, where the built executable finds it without KOE.
std::string table_directory() { return fs::path(KORVEX_TABLE_FILE).parent_path().string(); }

// Opens `path` onto descriptor `target`.
bool open_onto(int target, const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) return false;
  if (fd != target) {
    dup2(fd, target);
    close(fd);
  }
  return true;
}

// In the child: the directory, standard streams, environment and limits of the run.
void prepare_child(const fs::path& dir, const TempDir& streams, const RunOptions& options) {
  const std::string keys = options.keys.empty() ? std::string("/dev/null") : streams.file(KEYS);
  if (!open_onto(0, keys, O_RDONLY) ||
      !open_onto(1, streams.file(OUT), O_WRONLY | O_CREAT | O_TRUNC) ||
      !open_onto(2, streams.file(ERR), O_WRONLY | O_CREAT | O_TRUNC)) {
    _exit(CHILD_NO_STREAMS);
  }
  if (chdir(dir.c_str()) != 0) _exit(CHILD_NO_DIRECTORY);
  if (options.output_to_closed_pipe) {
    int ends[2];
    if (pipe(ends) != 0) _exit(CHILD_NO_STREAMS);
    close(ends[0]);
    dup2(ends[1], 1);
    close(ends[1]);
  }
  if (options.close_input_and_output) {
    close(0);
    close(1);
  }
  // The executable finds the table file itself; the program run in a test process, whose
  // executable is the test program, is told where it lies.
  if (options.mode == RunMode::EXECUTABLE) {
    unsetenv("KOE");
  } else {
    setenv("KOE", table_directory().c_str(), 1);
  }
  unsetenv("NO_COLOR");
  setenv("TERM", "dumb", 1);
  if (!options.stop_at.empty()) {
    // Only the program gets the library; a sanitizer runtime then accepts not being the first
    // library loaded.
    setenv("LD_PRELOAD", KORVEX_STOP_POINT, 1);
    setenv("TT_STOP_AT", options.stop_at.c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options =
        (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string()) +
        "verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
  }
  // The signals that a full disk or a closed pipe raise keep their default action, which ends a
  // process: the program itself must turn them into failed writes.
  signal(SIGXFSZ, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  if (options.file_size_limit != RLIM_INFINITY) {
    const rlimit limit{options.file_size_limit, options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(CHILD_NO_LIMIT);
  }
  if (options.address_space_limit != RLIM_INFINITY) {
    const rlimit limit{options.address_space_limit, options.address_space_limit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(CHILD_NO_LIMIT);
  }
  if (options.open_file_limit != RLIM_INFINITY || options.inherited_descriptors > 0) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(CHILD_NO_LIMIT);
    if (options.open_file_limit != RLIM_INFINITY) limit.rlim_cur = options.open_file_limit;
    const int last = 2 + options.inherited_descriptors;
    for (int fd = 3; fd <= last; ++fd) {
      if (!open_onto(fd, "/dev/null", O_RDONLY)) _exit(CHILD_NO_STREAMS);
    }
    // The test's own descriptors above them would take the run's free ones.
    for (int fd = last + 1; fd < static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536)); ++fd) {
      close(fd);
    }
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(CHILD_NO_LIMIT);
  }
}

[[noreturn]] void run_child(const fs::path& dir, const std::vector<std::string>& args,
                            const TempDir& streams, const RunOptions& options) {
  prepare_child(dir, streams, options);
  if (options.mode == RunMode::EXECUTABLE) {
    std::vector<std::string> copies = args;
    std::string program = options.executable.empty() ? built_executable() : options.executable;
    std::vector<char*> argv = {program.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(CHILD_NO_EXEC);
  }
  platform::Console console(stdout, stderr, stdin, platform::ConsoleOptions{});
  const int code = static_cast<int>(driver::run_with(args, console, FREE_MEMORY));
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

// The program's entry in this process: the working directory moves to `dir` for the run, and
// a watchdog ends the whole test program when the run outlives its time limit.
int run_in_process(const fs::path& dir, const std::vector<std::string>& args,
                   const TempDir& streams, const RunOptions& options) {
  const fs::path home = fs::current_path();
  setenv("KOE", table_directory().c_str(), 1);
  std::FILE* in = std::fopen(options.keys.empty() ? "/dev/null" : streams.file(KEYS).c_str(), "rb");
  std::FILE* out = std::fopen(streams.file(OUT).c_str(), "wb");
  std::FILE* err = std::fopen(streams.file(ERR).c_str(), "wb");
  if (in == nullptr || out == nullptr || err == nullptr) {
    ADD_FAILURE() << "cannot open the streams of a run in " << streams.path();
    return -1;
  }
  fs::current_path(dir);
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(options.timeout_seconds),
                       [&] { return finished; })) {
      std::fprintf(stderr, "korvex run in %s hangs; ending the tests\n", dir.c_str());
      std::abort();
    }
  });
  platform::Console console(out, err, in, platform::ConsoleOptions{});
  const int code = static_cast<int>(driver::run_with(args, console, FREE_MEMORY));
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
  }
  done.notify_one();
  watchdog.join();
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  fs::current_path(home);
  return code;
}

// Reaps `pid` when it has ended or (with `stopped`) stopped; waits at most until `deadline`.
// Returns the status, or none at the deadline.
std::optional<int> wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline,
                            bool stopped) {
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    int status = 0;
    const pid_t reaped = waitpid(pid, &status, WNOHANG | (stopped ? WUNTRACED : 0));
    if (reaped == pid) return status;
    if (reaped < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    // Polls the child's state: a quick run is seen at once, a long one costs little.
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
}

}  // namespace

bool RunResult::sanitizer_report() const {
  return err.find("runtime error:") != std::string::npos ||
         err.find("Sanitizer") != std::string::npos;
}

StartedRun::StartedRun(pid_t pid, std::unique_ptr<TempDir> streams, int timeout_seconds)
    : pid_(pid), streams_(std::move(streams)), timeout_seconds_(timeout_seconds) {}

StartedRun::StartedRun(StartedRun&& other) noexcept
    : pid_(other.pid_),
      streams_(std::move(other.streams_)),
      timeout_seconds_(other.timeout_seconds_),
      status_(other.status_) {
  other.pid_ = -1;
}

StartedRun::~StartedRun() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool StartedRun::wait_until_stopped() {
  if (pid_ <= 0 || status_) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds_);
  const std::optional<int> status = wait_for(pid_, deadline, true);
  if (!status) return false;
  if (WIFSTOPPED(*status)) return true;
  status_ = status;  // it ended
  return false;
}

void StartedRun::kill() {
  if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
}

RunResult StartedRun::finish() {
  RunResult result;
  if (pid_ <= 0) return result;
  if (!status_) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds_);
    status_ = wait_for(pid_, deadline, false);
    if (!status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = status;
      result.timed_out = true;
    }
  }
  if (WIFEXITED(*status_)) result.code = WEXITSTATUS(*status_);
  if (WIFSIGNALED(*status_)) result.signal = WTERMSIG(*status_);
  result.out = streams_->read(OUT);
  result.err = streams_->read(ERR);
  return result;
}

StartedRun start_korvex(const fs::path& dir, const std::vector<std::string>& args,
                        const RunOptions& options) {
  auto streams = std::make_unique<TempDir>();
  if (!options.keys.empty()) streams->write(KEYS, options.keys);
  streams->write(OUT, "");
  streams->write(ERR, "");
  if (options.mode == RunMode::IN_PROCESS) {
    ADD_FAILURE() << "a run in this process cannot go on beside the test";
    return StartedRun(-1, std::move(streams), options.timeout_seconds);
  }
  EXPECT_TRUE(options.stop_at.empty() || options.mode == RunMode::EXECUTABLE)
      << "a stop point needs the executable";
  std::fflush(stdout);  // nothing buffered in the test program may be written twice
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) run_child(dir, args, *streams, options);
  if (child < 0) ADD_FAILURE() << "cannot fork a run of korvex";
  return StartedRun(child, std::move(streams), options.timeout_seconds);
}

std::string built_executable() { return KORVEX_EXE; }

std::vector<std::string> arguments(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

RunResult run_korvex(const fs::path& dir, const std::vector<std::string>& args,
                     const RunOptions& options) {
  if (options.mode != RunMode::IN_PROCESS) return start_korvex(dir, args, options).finish();
  TempDir streams;
  if (!options.keys.empty()) streams.write(KEYS, options.keys);
  RunResult result;
  result.code = run_in_process(dir, args, streams, options);
  result.out = streams.read(OUT);
  result.err = streams.read(ERR);
  return result;
}

std::time_t mtime_of(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mtime;
}

void set_mtime(const fs::path& path, std::time_t when) {
  const utimbuf times{when, when};
  utime(path.c_str(), &times);
}

std::time_t sample_time(int day) {
  std::tm when{};
  when.tm_year = 123;
  when.tm_mon = 4;
  when.tm_mday = day;
  when.tm_hour = 10;
  when.tm_min = 20;
  when.tm_sec = 30;
  when.tm_isdst = -1;
  return std::mktime(&when);
}

}  // namespace korvex::support
