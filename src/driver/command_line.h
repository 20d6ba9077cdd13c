// The entry point of the program: the command line, the run settings, the names of the files of
// a run, and the dispatch by extension to the encode, correction and decode jobs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "parts/header_line.h"
#include "platform/console.h"

namespace korvex::driver {

inline constexpr int DEFAULT_LINES_PER_PART = 200;
inline constexpr int MIN_LINES_PER_PART = 10;  // the least that "-s" accepts; the most is 8192

enum class JobKind {
  USAGE,        // no file argument
  HELP,         // "-h": the five help pages
  OPTION_LIST,  // "--help": the short usage and option list
  VERSION,      // "-V" or "--version"
  USAGE_ERROR,  // a mistake on the command line (CommandLine::mistake)
  CORRECT,      // NAME.ERR: answer a request file
  DECODE,       // NAME.C01, NAME.L01 or NAME: decode one or two sources
  ENCODE,       // any other extension
};

// What is wrong with a command line that cannot be run.
enum class Mistake {
  NONE,
  UNKNOWN_OPTION,  // a word that begins with "-" (before "--") and names no option
  MISSING_VALUE,   // "-s", "--lines", "-r", "--recovery" or "--part-bytes" as the last option
  SECOND_FILE,     // a second file name: a run does one job on one file
  NO_FILE,         // an option that acts on a file ("-s", "-r", "-m", ...) but no file named
  LINES_TWICE,     // "-s" (or "--lines") and "--part-bytes", which both set the lines per part
};

// The names of a run, from the file argument: the directory stays only with the file to encode
// (or the data file of a correction job); every other name is the 8.3 name in the current
// directory.
struct RunNames {
  std::string directory;  // "docs/" or ""
  std::string file;       // the last component as given ("my report.txt")
  parts::DosName dos;     // its 8.3 upper-case form ("MY_REPOR", ".TXT")
  std::string extension;  // the extension as given, upper case, with its dot (".TXT") or ""
  bool renamed = false;   // the name does not fit 8.3
  // The file as given when it is a first part under a name a mail client gave it
  // ("REPORT (1).L01", "report.l01.txt"), read as that part; empty otherwise.
  std::string saved_part;
};
RunNames name_run(const std::string& argument);

// What the command line asks for, before any file is looked at.
struct CommandLine {
  JobKind job = JobKind::USAGE;
  std::string argument;  // the file argument as given
  Mistake mistake = Mistake::NONE;
  std::string wrong_word;  // for USAGE_ERROR: the word at fault (the option, the second name)
  RunNames names;          // the names formed from the file argument
  int lines_per_part = DEFAULT_LINES_PER_PART;
  bool lines_refused = false;  // "-s" with a value outside 10..8192
  // "--part-bytes": the most bytes of a part file, which chose lines_per_part; 0 when not given.
  long part_bytes = 0;
  bool part_bytes_refused = false;  // too few bytes for a part file of 10 lines
  int recovery_percent = 0;         // "-r": recovery lines for this percent of the data lines
  bool recovery_refused = false;    // "-r" with a value outside 1..50
  bool merge = false;               // "-m" with NAME.C01
  bool merge_ignored = false;       // "-m" with another name: nothing to merge
  bool force = false;               // "-f", "--force": overwrite questions are answered yes
  bool quiet = false;  // "-q", "--quiet": no banner, screen clearing, panel or progress
};

// Reads the arguments (without the program name). Options count before and after the file name,
// in any order, and are compared without regard to case ("-v" is "-V"):
//  - without a value: "-f"/"--force", "-q"/"--quiet", "-m", "-h", "--help", "-V"/"--version";
//    these are taken out first, wherever they stand (also between an option and its value);
//  - with a value: "-s"/"--lines", "-r"/"--recovery", "--part-bytes", the value as the next word
//    ("-s 50", "--lines 50"), after "=" ("-s=50", "--lines=50") or, for "-s" and "-r", attached
//    when it is a number ("-s50", "-r10"). Every value given is tested, whatever the job: "-s"
//    10..8192, "-r" 1..50, "--part-bytes" enough for 10 lines per part; the last "-s" or "-r"
//    given counts.
// "--" ends the options: every word after it is a file name. A word that begins with "-" and is
// none of these, and an option without its value, make the job USAGE_ERROR whatever else is
// given; "--help", "--version" and "-h" (in this order of rank, the first of "--help" and
// "--version" given) otherwise answer whatever else is given; a second file name, an option for a
// file without one, and "-s" beside "--part-bytes" are mistakes too. No word at all, or only
// "-f" and "-q", give the usage screen.
CommandLine read_command_line(std::span<const std::string> args);

// The value of "-s": leading blanks, a sign and digits up to the first other character; no
// digits read as 0. Saturated far outside 10..8192, so that no huge value wraps into range.
long read_decimal(std::string_view text);

// The buffer that each stream of a job gets: (free memory - 6000) / 3, at most 8192 and at least
// 512 bytes.
std::size_t stream_buffer_size(std::uint32_t free_memory);

// The job that a file argument's extension chooses: ".ERR", ".C01", ".L01" or none, anything
// else, compared without regard to case.
JobKind job_for_extension(std::string_view extension);

// Runs the program on `args` (without the program name) with `console`; returns the exit code.
parts::ExitCode run_with(std::span<const std::string> args, platform::Console& console,
                         std::uint32_t free_memory);

// The whole program, from what main was handed: the arguments in UTF-8 (on Windows read again
// from the system, see platform::ProgramArguments), the process's console and free memory,
// interrupt cleanup installed.
int run_program(int argc, char** argv);

}  // namespace korvex::driver
