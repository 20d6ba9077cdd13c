// A model of the mailbox channel over the lines of part files, seeded and reproducible, and the
// runs of korvex in fresh directories (as its own process, with a time limit) that the e2e tests
// use.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/line_format.h"
#include "driver/command_line.h"
#include "parts/header_line.h"
#include "platform/console.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex::e2e {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Files and directories
//
// The tests run korvex in subdirectories of a support::TempDir, so that a write beside the run
// directory shows as a new entry of the temporary directory.

using support::names_in;
using support::read_file;
using support::write_file;

inline std::time_t mtime_of(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mtime;
}

inline void set_mtime(const fs::path& path, std::time_t when) {
  const utimbuf times{when, when};
  utime(path.c_str(), &times);
}

// A local time that the packed date and time of the part headers hold exactly (even seconds).
inline std::time_t sample_time(int day = 6) {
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

// ---------------------------------------------------------------------------------------------
// Running korvex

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
  bool close_input_and_output = false;         // standard input and output closed, as by "<&- >&-"
  bool output_to_closed_pipe = false;          // standard output a pipe whose reader is gone
  int timeout_seconds = 60;
};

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
  bool sanitizer_report() const {
    return err.find("runtime error:") != std::string::npos ||
           err.find("Sanitizer") != std::string::npos;
  }
};

// The directory of the built table file for bit-error correction, share/korvex/ of the build
// tree, where the built executable finds it without KOE.
inline std::string table_directory() { return fs::path(KORVEX_TABLE_FILE).parent_path().string(); }

namespace detail {

// In the child: the directory, standard streams, environment and limits of the run.
inline void prepare_child(const fs::path& dir, const RunOptions& options) {
  if (chdir(dir.c_str()) != 0) _exit(120);
  const int in = open(options.keys.empty() ? "/dev/null" : ".keys", O_RDONLY);
  const int out = open("../.run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open("../.run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(121);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  close(in);
  close(out);
  close(err);
  if (options.output_to_closed_pipe) {
    int ends[2];
    if (pipe(ends) != 0) _exit(121);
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
  // The signals that a full disk or a closed pipe raise keep their default action, which ends a
  // process: the program itself must turn them into failed writes.
  signal(SIGXFSZ, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  if (options.file_size_limit != RLIM_INFINITY) {
    const rlimit limit{options.file_size_limit, options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
  }
  if (options.address_space_limit != RLIM_INFINITY) {
    const rlimit limit{options.address_space_limit, options.address_space_limit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(122);
  }
}

[[noreturn]] inline void run_child(const fs::path& dir, const std::vector<std::string>& args,
                                   const RunOptions& options) {
  prepare_child(dir, options);
  if (options.mode == RunMode::EXECUTABLE) {
    std::vector<char*> argv;
    std::string program = KORVEX_EXE;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(KORVEX_EXE, argv.data());
    _exit(127);
  }
  platform::Console console(stdout, stderr, stdin, platform::ConsoleOptions{});
  const int code = static_cast<int>(driver::run_with(args, console, 1u << 20));
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

// The program's entry in this process: the working directory moves to `dir` for the run, and
// a watchdog ends the whole test program when the run outlives its time limit.
inline int run_in_process(const fs::path& dir, const std::vector<std::string>& args,
                          const RunOptions& options) {
  const fs::path home = fs::current_path();
  fs::current_path(dir);
  setenv("KOE", table_directory().c_str(), 1);
  std::FILE* in = std::fopen(options.keys.empty() ? "/dev/null" : ".keys", "rb");
  std::FILE* out = std::fopen("../.run.out", "wb");
  std::FILE* err = std::fopen("../.run.err", "wb");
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
  const int code = static_cast<int>(driver::run_with(args, console, 1u << 20));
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

}  // namespace detail

namespace detail {

// Forks, runs the child and waits for it, killing it after the time limit.
inline void run_forked(const fs::path& dir, const std::vector<std::string>& args,
                       const RunOptions& options, RunResult& result) {
  const pid_t child = fork();
  if (child == 0) run_child(dir, args, options);
  if (child < 0) return;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  int status = 0;
  auto pause = std::chrono::microseconds(50);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
  if (!result.timed_out && WIFEXITED(status)) result.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace detail

// Runs korvex with `args` in `dir`: standard input from /dev/null (or the keys), the built table
// file found (by the executable itself, else through KOE), output kept; a run that outlives its
// time limit is killed. The run's output files lie in the parent of `dir` while it runs and are
// removed afterwards.
inline RunResult run_korvex(const fs::path& dir, const std::vector<std::string>& args,
                            const RunOptions& options = {}) {
  if (!options.keys.empty()) write_file(dir / ".keys", options.keys);
  RunResult result;
  if (options.mode == RunMode::IN_PROCESS) {
    result.code = detail::run_in_process(dir, args, options);
  } else {
    std::fflush(stdout);
    std::fflush(stderr);
    detail::run_forked(dir, args, options, result);
  }
  const fs::path parent = dir.parent_path();
  result.out = read_file(parent / ".run.out");
  result.err = read_file(parent / ".run.err");
  fs::remove(parent / ".run.out");
  fs::remove(parent / ".run.err");
  fs::remove(dir / ".keys");
  return result;
}

// ---------------------------------------------------------------------------------------------
// Part files as the channel carries them

using support::Rng;
using support::sample_bytes;

// One file in the line format, as a list of lines without their line ends.
struct PartFile {
  std::string name;
  std::vector<std::string> lines;
  bool crlf = true;  // line ends on disk: CR LF as written, or LF after the channel dropped CRs

  std::string bytes() const {
    std::string out;
    for (const std::string& line : lines) out += line + (crlf ? "\r\n" : "\n");
    return out;
  }
};

// The files `base`.<letter>01, .<letter>02, ... that exist in `dir`, in part order.
inline std::vector<PartFile> load_parts(const fs::path& dir, const std::string& base, char letter) {
  std::vector<PartFile> parts;
  for (int k = 1; k <= 255; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "%s.%c%02X", base.c_str(), letter, k);
    if (!fs::exists(dir / name)) continue;
    PartFile part{name, {}, true};
    std::istringstream in(read_file(dir / name));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      part.lines.push_back(line);
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

inline void write_parts(const fs::path& dir, const std::vector<PartFile>& parts) {
  for (const PartFile& part : parts) write_file(dir / part.name, part.bytes());
}

// Removes the data lines `first` to `last` (line numbers) from a sequence of `lines_per_part`.
inline void lose_data_lines(std::vector<PartFile>& parts, int lines_per_part, long first,
                            long last) {
  for (long k = last; k >= first; --k) {
    const std::size_t part = static_cast<std::size_t>(k / lines_per_part);
    const std::size_t index = static_cast<std::size_t>(1 + k % lines_per_part);
    if (part < parts.size() && index < parts[part].lines.size()) {
      parts[part].lines.erase(parts[part].lines.begin() + static_cast<long>(index));
    }
  }
}

// The text characters of a text line (header, trailer, request lines).
inline std::string text_of(const std::string& line) {
  return line.size() >= codec::CONTENT_COLUMNS
             ? line.substr(codec::PAYLOAD_COLUMN, codec::PAYLOAD_BYTES)
             : std::string();
}

// Where a line stands in its part file.
enum class LineRole { HEADER, DATA, TRAILER, END };

inline LineRole role_of(const PartFile& part, std::size_t index) {
  if (index == 0) return LineRole::HEADER;
  // The lines that korvex writes have their newline in NEWLINE_COLUMN; the end lines are shorter.
  if (part.lines[index].size() != codec::NEWLINE_COLUMN) return LineRole::END;
  if (part.lines[index].compare(codec::PAYLOAD_COLUMN, 10, " KORVEX --") == 0) {
    return LineRole::TRAILER;
  }
  return LineRole::DATA;
}

// The single-character damages of the channel.
enum class CharDamage {
  ALTERED,  // any bits of one character inverted
  LOST,     // one character dropped
  DOUBLED,  // one character sent twice
  ADDED,    // a random byte inserted
  STARRED,  // a leading "-" or "/" arrives as "*"
};
inline constexpr CharDamage ALL_CHAR_DAMAGES[] = {CharDamage::ALTERED, CharDamage::LOST,
                                                  CharDamage::DOUBLED, CharDamage::ADDED,
                                                  CharDamage::STARRED};
inline const char* damage_name(CharDamage kind) {
  switch (kind) {
    case CharDamage::ALTERED:
      return "altered";
    case CharDamage::LOST:
      return "lost";
    case CharDamage::DOUBLED:
      return "doubled";
    case CharDamage::ADDED:
      return "added";
    case CharDamage::STARRED:
      return "starred";
  }
  return "?";
}

// One character damage: which, where (column of the line without its line end) and with what
// (the XOR mask of ALTERED, the inserted byte of ADDED).
struct CharHit {
  CharDamage kind = CharDamage::ALTERED;
  std::size_t part = 0, line = 0, column = 0;
  std::uint8_t value = 0;
};

// Applies `hit` to `line`; STARRED needs a line that starts with "-" or "/".
inline void apply_hit(std::string& line, const CharHit& hit) {
  switch (hit.kind) {
    case CharDamage::ALTERED:
      line[hit.column] = static_cast<char>(line[hit.column] ^ hit.value);
      break;
    case CharDamage::LOST:
      line.erase(hit.column, 1);
      break;
    case CharDamage::DOUBLED:
      line.insert(hit.column, 1, line[hit.column]);
      break;
    case CharDamage::ADDED:
      line.insert(hit.column, 1, static_cast<char>(hit.value));
      break;
    case CharDamage::STARRED:
      line[0] = '*';
      break;
  }
}

inline bool can_star(const std::string& line) {
  return !line.empty() && (line[0] == '-' || line[0] == '/');
}

// Damage rates of a mixed channel, each per line (or per part file, where said).
struct ChannelRates {
  double char_damage = 0;    // one character damage of a random kind
  double stretch_lost = 0;   // a stretch of 1 to 12 lines starts missing here
  double stretch_twice = 0;  // a stretch of 1 to 12 lines arrives twice
  double mail_headers = 0;   // per part: 1 to 8 junk lines before the header
  double lf_only = 0;        // per part: CR LF turned into LF
  double part_lost = 0;      // per part: the whole file lost
};

// The mixed channels of the tests: light and medium damage (the rates of a mailbox path on a bad
// day), and heavy damage that few transfers survive whole.
inline constexpr ChannelRates LIGHT_CHANNEL{0.01, 0.003, 0.003, 0.3, 0.3, 0.0};
inline constexpr ChannelRates MEDIUM_CHANNEL{0.05, 0.01, 0.01, 0.5, 0.5, 0.05};
inline constexpr ChannelRates HEAVY_CHANNEL{0.25, 0.04, 0.04, 1.0, 0.5, 0.15};

// What a mixed channel did to a sequence, for the verdict on the run.
struct ChannelRecord {
  int char_hits = 0;
  int stretches_lost = 0;
  int stretches_twice = 0;
  int parts_lost = 0;
  int damaged_lines = 0;          // lines lost, damaged or junk
  bool first_header_hit = false;  // the header of part 1 lost, damaged or pushed out of reach
  bool first_part_lost = false;
  // [file][line] of the files as sent: the line reached the receiver unchanged, at least once
  // (a header only where the header search reaches it).
  std::vector<std::vector<bool>> arrived;
};

// True when `header` stands among the first lines that the header search reads; a longer line
// is read in pieces of HEADER_READ_LIMIT characters (line end included), each counting as a line.
inline bool header_in_reach(const std::vector<std::string>& lines, const std::string& header) {
  std::size_t read = 0;
  for (const std::string& line : lines) {
    if (line == header) return read < parts::HEADER_SEARCH_LINES;
    read += (line.size() + 1 + parts::HEADER_READ_LIMIT - 1) / parts::HEADER_READ_LIMIT;
    if (read >= parts::HEADER_SEARCH_LINES) return false;
  }
  return false;
}

// True when `byte` in column `column` of `line` would end the line there: a line feed, or a
// carriage return that comes to stand right before the line end.
inline bool splits_line(const std::string& line, std::size_t column, unsigned byte) {
  return byte == '\n' || (byte == '\r' && column + 1 == line.size());
}

// The channel: every random choice comes from its seed.
class Channel {
 public:
  explicit Channel(std::uint64_t seed) : rng_(seed) {}
  Rng& rng() { return rng_; }

  // A random character damage of `kind` at a random column of `line` (79 characters for the
  // lines that korvex writes). Altered characters never become a line end, which would split
  // the line or cut it short, and no line end is added.
  CharHit random_hit(CharDamage kind, const std::string& line) {
    CharHit hit;
    hit.kind = kind;
    const std::size_t size = line.size();
    switch (kind) {
      case CharDamage::ALTERED:
        hit.column = rng_.below(size);
        do {
          hit.value = static_cast<std::uint8_t>(rng_.between(1, 255));
        } while (
            splits_line(line, hit.column, static_cast<std::uint8_t>(line[hit.column]) ^ hit.value));
        break;
      case CharDamage::LOST:
      case CharDamage::DOUBLED:
        hit.column = rng_.below(size);
        break;
      case CharDamage::ADDED:
        hit.column = rng_.below(size + 1);
        do {
          hit.value = static_cast<std::uint8_t>(rng_.next());
        } while (hit.value == '\n');
        break;
      case CharDamage::STARRED:
        hit.column = 0;
        break;
    }
    return hit;
  }

  // Damages `parts` at the given rates and says what it did.
  ChannelRecord mixed(std::vector<PartFile>& parts, const ChannelRates& rates) {
    ChannelRecord record;
    std::vector<PartFile> sent;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      PartFile& part = parts[p];
      std::vector<bool>& arrived = record.arrived.emplace_back(part.lines.size(), false);
      if (rng_.chance(rates.part_lost)) {
        ++record.parts_lost;
        record.damaged_lines += static_cast<int>(part.lines.size());
        if (p == 0) record.first_part_lost = record.first_header_hit = true;
        continue;
      }
      std::vector<std::string> lines;
      if (rng_.chance(rates.mail_headers)) {
        const long junk = rng_.between(1, 8);
        for (long j = 0; j < junk; ++j) lines.push_back(junk_line());
        record.damaged_lines += static_cast<int>(junk);
      }
      for (std::size_t i = 0; i < part.lines.size();) {
        if (rng_.chance(rates.stretch_lost)) {
          const std::size_t count =
              std::min<std::size_t>(rng_.between(1, 12), part.lines.size() - i);
          if (p == 0 && i == 0) record.first_header_hit = true;
          ++record.stretches_lost;
          record.damaged_lines += static_cast<int>(count);
          i += count;
          continue;
        }
        if (rng_.chance(rates.stretch_twice)) {
          const std::size_t count =
              std::min<std::size_t>(rng_.between(1, 12), part.lines.size() - i);
          for (std::size_t k = 0; k < count; ++k) lines.push_back(part.lines[i + k]);
          ++record.stretches_twice;
          for (std::size_t k = 0; k < count; ++k) lines.push_back(part.lines[i + k]);
          std::fill_n(arrived.begin() + static_cast<long>(i), count, true);
          i += count;
          continue;
        }
        std::string line = part.lines[i];
        if (rng_.chance(rates.char_damage) && !line.empty()) {
          CharDamage kind = ALL_CHAR_DAMAGES[rng_.below(4)];
          if (can_star(line) && rng_.chance(0.5)) kind = CharDamage::STARRED;
          apply_hit(line, random_hit(kind, line));
          ++record.char_hits;
          ++record.damaged_lines;
          if (p == 0 && i == 0) record.first_header_hit = true;
        } else {
          arrived[i] = true;
        }
        lines.push_back(std::move(line));
        ++i;
      }
      if (!header_in_reach(lines, part.lines[0])) {
        arrived[0] = false;
        if (p == 0) record.first_header_hit = true;
      }
      part.lines = std::move(lines);
      if (rng_.chance(rates.lf_only)) part.crlf = false;
      sent.push_back(std::move(part));
    }
    parts = std::move(sent);
    return record;
  }

  // A line of a mail header or other text that travels before a part: never 77 or 80 long.
  std::string junk_line() {
    static constexpr const char* SAMPLES[] = {"From: DL1ABC@DB0XYZ.#BAY.DEU.EU",
                                              "To: ALL@EU",
                                              "Subject: REPORT.L01 1/3",
                                              "R:230506/1020Z @:DB0XYZ.#BAY.DEU.EU",
                                              "",
                                              "Msg #4711  Bulletin",
                                              "de DL1ABC >"};
    std::string line = SAMPLES[rng_.below(std::size(SAMPLES))];
    if (rng_.chance(0.2)) line = std::string(static_cast<std::size_t>(rng_.between(90, 200)), 'x');
    return line;
  }

 private:
  Rng rng_;
};

// Times a long run may scale counts by: KORVEX_CHANNEL_SCALE in the environment, at least 1.
inline int channel_scale() {
  const char* value = std::getenv("KORVEX_CHANNEL_SCALE");
  const int scale = value == nullptr ? 1 : std::atoi(value);
  return scale < 1 ? 1 : scale;
}

// The runs of a channel test that makes `runs` in the release build: times channel_scale(), and
// a quarter of them (at least one) in a build with the sanitizers, whose runs of the executable
// take many times as long.
inline int channel_runs(int runs) {
#if defined(__SANITIZE_ADDRESS__)
  runs = std::max(1, runs / 4);
#endif
  return runs * channel_scale();
}

// ---------------------------------------------------------------------------------------------
// A sample transfer and the verdict on its decode

// REPORT.TXT encoded into parts (and, with "-r", recovery files) in a directory.
struct Sample {
  std::string data;
  int lines_per_part = 0;
  std::vector<PartFile> parts;     // REPORT.L01, ...
  std::vector<PartFile> recovery;  // REPORT.R01, ...: none without "-r" among `extra_args`
};

// REPORT.TXT of `size` bytes from `rng`, dated sample_time, encoded in `dir` (emptied first) at
// `lines_per_part` with `extra_args` after the "-s" option.
inline Sample encode_sample(const fs::path& dir, Rng& rng, std::size_t size, int lines_per_part,
                            const std::vector<std::string>& extra_args = {}) {
  Sample sample;
  sample.data = sample_bytes(rng, size);
  sample.lines_per_part = lines_per_part;
  for (const std::string& name : names_in(dir)) fs::remove(dir / name);
  write_file(dir / "REPORT.TXT", sample.data);
  set_mtime(dir / "REPORT.TXT", sample_time());
  std::vector<std::string> args = {"REPORT.TXT", "-s", std::to_string(lines_per_part)};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  const RunResult run = run_korvex(dir, args, options_for(RunMode::IN_PROCESS));
  EXPECT_EQ(run.code, 0) << run.err;
  sample.parts = load_parts(dir, "REPORT", 'L');
  sample.recovery = load_parts(dir, "REPORT", 'R');
  return sample;
}

// How a decoding run ended.
enum class Outcome {
  RESTORED,
  FOOLED,  // exit 0 with other bytes than were sent
  REQUESTED,
  NO_HEADER,
  NOT_FOUND,
  TOO_MANY_GAPS,
  DIGEST_MISMATCH,  // the restored bytes differ from the manifest's SHA-256: nothing written
  OTHER,
};

inline const char* outcome_name(Outcome outcome) {
  constexpr const char* NAMES[] = {"restored",  "fooled",        "requested",       "no header",
                                   "not found", "too many gaps", "digest mismatch", "other"};
  return NAMES[static_cast<int>(outcome)];
}

// Decodes REPORT.L01, ... in `dir` and judges the run against `data`; `detail` gets the exit and
// standard error for a failure's message.
inline Outcome decode_and_judge(const fs::path& dir, const std::string& data, RunMode mode,
                                std::string& detail) {
  const RunResult run = run_korvex(dir, {"REPORT"}, options_for(mode));
  const bool has_data = fs::exists(dir / "REPORT.TXT");
  const bool has_request = fs::exists(dir / "REPORT.ERR");
  detail = "exit " + std::to_string(run.code) + " signal " + std::to_string(run.signal) +
           (run.timed_out ? " timed out" : "") + "\n" + run.err;
  if (run.sanitizer_report()) return Outcome::OTHER;
  for (const std::string& name : names_in(dir)) {
    if (name[0] == '.') return Outcome::OTHER;  // a temporary file left behind
  }
  if (run.code == 0 && has_data && !has_request &&
      run.out.find("   File 'REPORT.TXT' restored. No unrecoverable errors found.") !=
          std::string::npos) {
    return read_file(dir / "REPORT.TXT") == data ? Outcome::RESTORED : Outcome::FOOLED;
  }
  if (run.code == 1 && !has_data && has_request &&
      run.err.find("\nDecoding of  'REPORT.TXT'  failed.\n") != std::string::npos) {
    return Outcome::REQUESTED;
  }
  if (!has_data && !has_request) {
    if (run.code == 6) return Outcome::NO_HEADER;
    if (run.code == 3) return Outcome::NOT_FOUND;
    if (run.code == 9) return Outcome::TOO_MANY_GAPS;
    if (run.code == 17) return Outcome::DIGEST_MISMATCH;
  }
  return Outcome::OTHER;
}

}  // namespace korvex::e2e
