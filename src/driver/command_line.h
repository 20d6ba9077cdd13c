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
  USAGE,           // no file argument
  HELP,            // "-h" as the only argument: the five help pages
  OPTION_LIST,     // "--help": the short usage and option list
  VERSION,         // "--version"
  UNKNOWN_OPTION,  // a word beginning with "--" that names no option
  CORRECT,         // NAME.ERR: answer a request file
  DECODE,          // NAME.C01, NAME.L01 or NAME: decode one or two sources
  ENCODE,          // any other extension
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
  std::string argument;  // the file argument as given; the unknown option for UNKNOWN_OPTION
  RunNames names;        // the names formed from the file argument
  int lines_per_part = DEFAULT_LINES_PER_PART;
  bool lines_refused = false;     // "-s" with a value outside 10..8192
  int recovery_percent = 0;       // "-r": recovery lines for this percent of the data lines
  bool recovery_refused = false;  // "-r" with a value outside 1..50
  bool merge = false;             // "-m" as the second of two arguments, with NAME.C01
  bool force = false;             // "--force": overwrite questions are answered yes
  bool quiet = false;             // "--quiet": no banner, screen clearing, panel or progress
};

// Reads the arguments (without the program name), in two layers:
//  - the long options "--force", "--quiet", "--help" and "--version" count wherever they stand
//    and are taken out; the first unknown one makes the job UNKNOWN_OPTION. "--" ends them, and
//    every word after it is taken as it stands;
//  - the words left form the classic command line, in which options count only in their places:
//    "-h" as the only word; "-s nnn" as the second and third of exactly three words, or "-snnn"
//    (digits attached) as the second of two; "-m" as the second of two with a ".C01" name;
//    anything else is ignored. "-s nnn" or "-snnn" may also stand before the file name (before
//    "--"), when a file name follows.
//  - "-r nn" or "-rnn" (the recovery files of an encode) stands before the file name as "-s"
//    does, or after it: when every word after the name belongs to "-r nn", "-rnn", "-s nnn" or
//    "-snnn" and one of them is "-r", all of them count, in any order.
// Case does not matter. Every value of "-s" and "-r" given is tested, whatever the job.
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
