// What the fuzz targets share: the check of a property, a scratch directory per input, consoles
// that hear nothing, the files cut from one input, and the sealing of lines for the line checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/line_format.h"
#include "platform/console.h"
#include "repair/table_file.h"

namespace korvex::fuzz {

// Ends the process with `what` on standard error: a property that the target checks does not
// hold, and the fuzzer keeps the input that broke it.
[[noreturn]] void fault(const char* what);
// Calls fault(what) unless `holds`.
void require(bool holds, const char* what);

// The buffer that the driver gives each stream of a job: the smallest (with the least free
// memory) or the usual one.
std::size_t stream_buffer(bool smallest);

// The scratch tree of one fuzzing process, under the system's temporary directory:
//   <base>/table/korvex.ovl  the table file, for runs that may correct bit errors
//   <base>/box/run/          the current directory while one input runs
//   <base>/errors            what a capturing console's standard error received
// Everything a job under test writes must stay inside run/: after each input the guard checks
// that box/ holds nothing but run/ and <base> nothing but box/, errors and table/, and aborts
// otherwise, so that a name that escapes the current directory ("../X") shows as a crash.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The directory holding the table file, for a job's table_directory.
  const std::string& table_directory() const { return table_directory_; }
  // The file of a capturing console's standard error.
  const std::string& errors_path() const { return errors_path_; }

 private:
  friend class SandboxRun;
  std::string base_;
  std::string box_;
  std::string run_;
  std::string table_directory_;
  std::string errors_path_;
};

// The process's sandbox, made on first use and removed when the process ends normally. Its
// paths never change after it is made; each input's files live only for that input.
Sandbox& sandbox();

// The table file of the sandbox, as a run reads it, for the repairs' context.
repair::TableFileSource& table_file();
// The table file of the sandbox, loaded once for the whole process through the loader (a
// failed load aborts). The repairs only read a loaded table, so every input may share it.
repair::BitTable& loaded_table();

// One input's stay in run/: the constructor creates run/ and makes it the current directory;
// the destructor returns to the directory the input started in, checks the tree and removes
// run/ with everything in it. An input that crashes leaves run/ the current directory, so
// libFuzzer needs an absolute -artifact_prefix to keep its crash files.
class SandboxRun {
 public:
  SandboxRun();
  ~SandboxRun();
  SandboxRun(const SandboxRun&) = delete;
  SandboxRun& operator=(const SandboxRun&) = delete;

 private:
  const Sandbox& sandbox_;
  std::string start_directory_;
};

// A console whose output and errors go to the null device (or, with `capture`, to the sandbox's
// errors file, emptied) and whose input is empty, so that every prompt is answered "no".
class QuietConsole {
 public:
  explicit QuietConsole(bool terminal = false, bool capture = false);
  ~QuietConsole();
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

  platform::Console& console() { return *console_; }
  // With `capture`: what was written to standard error so far.
  std::string errors();

 private:
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  std::FILE* in_ = nullptr;
  std::string errors_path_;  // empty without capture
  std::optional<platform::Console> console_;
};

// Writes `bytes` as the file `name` in the current directory; aborts when that fails.
void write_file(const std::string& name, std::string_view bytes);
// The whole file, or none when it cannot be read.
std::optional<std::string> read_file(const std::string& name);
// The names of the entries of `directory`, sorted.
std::vector<std::string> list_directory(const std::string& directory);

// One file cut from an input: its name and its bytes.
struct InputFile {
  std::string name;
  std::string bytes;
};

// Cuts `input` into files. The bytes before the first marker are `first_name`; every marker
// "@@" + three letters or digits + "\n" starts a file named `prefix` + those three characters
// (a later file of the same name replaces the earlier one). At most `max_files` files are kept.
std::vector<InputFile> split_input(std::string_view input, const std::string& first_name,
                                   const std::string& prefix, std::size_t max_files);

// The lines of a file as the encoder writes them: NEWLINE_COLUMN characters before the line end
// (which may be CR LF or LF), or the last NEWLINE_COLUMN characters of a longer line (a line
// behind a modem's noise or a pager's prompt). Each is handed to `seal` in file order; `seal`
// changes those characters in place (a buffer of LINE_BUFFER_SIZE bytes). Shorter lines stay as
// they are.
template <typename Seal>
void for_each_full_line(std::string& bytes, Seal seal);

// Gives a text line (columns 4-75 already in place) the lead group of `sequence` and its check
// characters.
void seal_text_line(std::uint8_t* line, std::uint16_t sequence);
// Gives a data line the lead group of the sequence value it decodes to (cut to 13 bits) and its
// check characters: an intact line stays as it is, a mutated one becomes a sound line whose
// number the mutation chose. The payload stays as decoded.
void seal_data_line(std::uint8_t* line);

// ---- implementation of the template

template <typename Seal>
void for_each_full_line(std::string& bytes, Seal seal) {
  constexpr std::size_t FULL = codec::NEWLINE_COLUMN;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t newline = bytes.find('\n', start);
    if (newline == std::string::npos) break;
    std::size_t end = newline;
    if (end > start && bytes[end - 1] == '\r') --end;
    if (end - start >= FULL) {
      // A longer line is sealed at its end: a line behind what landed in front of it.
      const std::size_t from = end - FULL;
      std::uint8_t line[codec::LINE_BUFFER_SIZE] = {};
      bytes.copy(reinterpret_cast<char*>(line), FULL, from);
      line[FULL] = '\n';
      seal(line);
      bytes.replace(from, FULL, reinterpret_cast<const char*>(line), FULL);
    }
    start = newline + 1;
  }
}

}  // namespace korvex::fuzz
