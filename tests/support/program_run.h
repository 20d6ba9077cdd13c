// Runs of the korvex program in a directory of their own, as the whole-program tests make them:
// the built executable (or the program's entry, forked or in this process), its keys, limits and
// stop point, its output kept, a time limit; and the file times the runs are checked by. POSIX.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korvex::support {

enum class RunMode {
  EXECUTABLE,  // fork and exec the built program
  FORKED,      // fork and run the program's entry in the child: the same code, without exec
  IN_PROCESS,  // the program's entry called in this process, in `dir`; a hang aborts the tests
};

struct RunOptions {
  RunMode mode = RunMode::EXECUTABLE;
  std::string keys;                            // standard input; empty: /dev/null
  rlim_t file_size_limit = RLIM_INFINITY;      // RLIMIT_FSIZE of a forked run
  rlim_t address_space_limit = RLIM_INFINITY;  // RLIMIT_AS of a forked run
  rlim_t open_file_limit = RLIM_INFINITY;      // RLIMIT_NOFILE of a forked run
  // Descriptors 3 to 2 + this left open (on /dev/null) for the run, as by a parent that leaks
  // them, and every one above them closed: the run has the rest below open_file_limit.
  int inherited_descriptors = 0;
  bool close_input_and_output = false;  // standard input and output closed, as by "<&- >&-"
  bool output_to_closed_pipe = false;   // standard output a pipe whose reader is gone
  // The executable stops itself (SIGSTOP) where this says: "create PATTERN" or "write PATTERN",
  // through the stop-point library of the terminal tests (tests/terminal/stop_point.cc).
  std::string stop_at;
  int timeout_seconds = 60;
  // Another executable than the built one (EXECUTABLE only): a copy of it, altered.
  std::string executable;
};

// The built executable.
std::string built_executable();

inline RunOptions options_for(RunMode mode) {
  RunOptions options;
  options.mode = mode;
  return options;
}

struct RunResult {
  int code = -1;           // exit code, -1 when the run did not exit
  int signal = 0;          // the signal that ended it
  bool timed_out = false;  // killed after the time limit
  std::string out, err;
  bool exited() const { return code >= 0; }
  // A sanitizer's report: its exit code may look like one of the program's own.
  bool sanitizer_report() const;
};

// A run of the executable, or of the forked entry, going on beside the test. Ended by finish(),
// or killed and reaped when it is destroyed before.
class StartedRun {
 public:
  StartedRun(StartedRun&&) noexcept;
  StartedRun& operator=(StartedRun&&) = delete;
  ~StartedRun();

  pid_t pid() const { return pid_; }
  // Waits until the run has stopped itself at the stop point of RunOptions::stop_at; false when
  // it ended before or the time limit passed.
  bool wait_until_stopped();
  // Ends the run with SIGKILL, wherever it is.
  void kill();
  // Waits for the end of the run (killing it after the time limit) and gives what it did.
  RunResult finish();

 private:
  friend StartedRun start_korvex(const std::filesystem::path&, const std::vector<std::string>&,
                                 const RunOptions&);
  StartedRun(pid_t pid, std::unique_ptr<TempDir> streams, int timeout_seconds);

  pid_t pid_ = -1;
  std::unique_ptr<TempDir> streams_;  // the run's standard input, output and error
  int timeout_seconds_ = 0;
  std::optional<int> status_;  // once reaped
};

// Starts korvex with `args` in `dir` (EXECUTABLE or FORKED): standard input from /dev/null (or
// the keys), the built table file found (by the executable itself, else through KOE), TERM=dumb,
// the signals of a full disk and a closed pipe at their default action, the limits set.
StartedRun start_korvex(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        const RunOptions& options = {});

// The arguments of a command line written as one string, separated by blanks (no argument holds
// one).
std::vector<std::string> arguments(const std::string& line);

// Runs korvex with `args` in `dir` as start_korvex does (or in this process) to its end; a run
// that outlives its time limit is killed. Nothing of the run's own is left in or beside `dir`.
RunResult run_korvex(const std::filesystem::path& dir, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// The modification time of `path` (0 when it has none) and setting it.
std::time_t mtime_of(const std::filesystem::path& path);
void set_mtime(const std::filesystem::path& path, std::time_t when);

// A local time that the packed date and time of the part headers hold exactly (even seconds):
// 2023-05-<day> 10:20:30.
std::time_t sample_time(int day = 6);

}  // namespace korvex::support
