// The program's main flow: self-check, the long options, banner, usage and help, the option "-s",
// the run settings and names, and the one job that the extension of the file argument chooses.
#include "driver/command_line.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "decoder/decode_run.h"
#include "driver/help_text.h"
#include "driver/named_file.h"
#include "encoder/correction_job.h"
#include "encoder/encode_job.h"
#include "mailpath/mail_names.h"
#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "parts/job_files.h"
#include "parts/version.h"
#include "platform/installation.h"
#include "platform/interrupt.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_arguments.h"
#include "recovery/recovery_layout.h"
#include "repair/table_file.h"

namespace korvex::driver {

using parts::ExitCode;
using parts::FatalExit;

namespace {

constexpr long DECIMAL_LIMIT =
    1'000'000;  // far outside 10..8192, so saturation never lands in range
constexpr std::uint32_t RESERVED_MEMORY = 6000;
constexpr const char* OUT_OF_MEMORY_TEXT =
    "\nNot enough memory available; the run was ended and its incomplete files deleted. \a \n";
constexpr std::size_t MIN_STREAM_BUFFER = 512;

bool same_word(const std::string& a, std::string_view b) {
  return platform::equals_ignoring_case(a, std::string(b));
}

// The number of "-s50", "-S+20" or "-r10": the text after the option letter `letter` (lower
// case) when a number begins there.
std::optional<std::string_view> attached_value(std::string_view word, char letter) {
  if (word.size() < 3 || word[0] != '-' || (word[1] != letter && word[1] != letter - 'a' + 'A')) {
    return std::nullopt;
  }
  const std::string_view number = word.substr(2);
  const std::size_t digit = (number[0] == '+' || number[0] == '-') ? 1 : 0;
  if (digit >= number.size() || number[digit] < '0' || number[digit] > '9') return std::nullopt;
  return number;
}

std::optional<std::string_view> attached_lines(std::string_view word) {
  return attached_value(word, 's');
}

// One value of "-s": a value out of range refuses the run, whatever else is given.
void take_lines(CommandLine& command, std::string_view text) {
  const long value = read_decimal(text);
  if (value < MIN_LINES_PER_PART || value > parts::MAX_LINES_PER_PART) {
    command.lines_refused = true;
  } else {
    command.lines_per_part = static_cast<int>(value);
  }
}

// One value of "-r", tested as "-s" is.
void take_recovery(CommandLine& command, std::string_view text) {
  const long value = read_decimal(text);
  if (value < recovery::MIN_RECOVERY_PERCENT || value > recovery::MAX_RECOVERY_PERCENT) {
    command.recovery_refused = true;
  } else {
    command.recovery_percent = static_cast<int>(value);
  }
}

// One option with its value: "-s" or "-r" and the text of the number.
struct OptionValue {
  char letter;
  std::string_view value;
};

// The option with a value that begins at words[at] ("-s nnn", "-snnn", "-r nn", "-rnn") and how
// many words it takes; none when there is none. A separate value must stand before `end`.
std::optional<std::pair<OptionValue, std::size_t>> option_at(std::span<const std::string> words,
                                                             std::size_t at, std::size_t end) {
  for (const char letter : {'s', 'r'}) {
    const std::string option{'-', letter};
    if (same_word(words[at], option) && at + 1 < end) {
      return std::pair(OptionValue{letter, words[at + 1]}, std::size_t{2});
    }
    if (const auto value = attached_value(words[at], letter)) {
      return std::pair(OptionValue{letter, *value}, std::size_t{1});
    }
  }
  return std::nullopt;
}

void take_option(CommandLine& command, const OptionValue& option) {
  if (option.letter == 'r') {
    take_recovery(command, option.value);
  } else {
    take_lines(command, option.value);
  }
}

// The words after the file name as options "-r" and "-s" with their values, when all of them are
// and one is "-r"; none otherwise (the classic places of "-s" then decide).
std::optional<std::vector<OptionValue>> recovery_options_after(std::span<const std::string> rest) {
  std::vector<OptionValue> options;
  bool recovery = false;
  for (std::size_t at = 0; at < rest.size();) {
    const auto option = option_at(rest, at, rest.size());
    if (!option) return std::nullopt;
    options.push_back(option->first);
    recovery = recovery || option->first.letter == 'r';
    at += option->second;
  }
  if (!recovery) return std::nullopt;
  return options;
}

void print_rename_notice(platform::Console& console, const RunNames& names) {
  parts::report_dos_name(console, names.file, names.dos.full());
}

// The decoding run of NAME.L01, and of NAME.C01 as the second source.
ExitCode start_decode(const CommandLine& command, const RunNames& names, std::size_t buffer_size,
                      platform::Console& console) {
  decoder::DecodeJob job;
  job.base_name = names.dos.base;
  // A first part named as a mail client saved it ("REPORT (1).L01") is read from that file: a
  // browser or mail client gives a saved part such a name because a file of the part's own name,
  // an older one most likely, is there already.
  job.saved_part = names.saved_part;
  job.correction_named = names.extension == ".C01";
  job.merge = command.merge && job.correction_named;
  job.buffer_size = buffer_size;
  // KOE, when set, else the installation's own data directory.
  if (const char* koe = std::getenv("KOE")) {
    job.table_directory = koe;
  } else {
    job.table_directory = platform::installed_data_directory();
  }
  // Every part, the table file and what killed runs left behind are looked up in one listing of
  // the current directory; it holds every name that begins with the base name, as mail clients
  // save parts ("REPORT (1).L02", "report.l02.txt").
  job.names = platform::DirectoryIndex(
      "", {names.dos.base, "." + names.dos.base + ".", repair::TABLE_FILE_NAME});
  return decoder::decode_run(job, console);
}

ExitCode start_correction(const RunNames& names, std::size_t buffer_size,
                          platform::Console& console) {
  const std::string request_name = parts::request_file_name(names.dos.base);
  // A request saved under another name ("REPORT.ERR.txt") is read from that file.
  const std::string& file = names.saved_part.empty() ? request_name : names.saved_part;
  encoder::CorrectionJob job{request_name, parts::open_existing(console, file, buffer_size),
                             names.directory, buffer_size};
  return encoder::answer_request(job, console);
}

// The names of the transfer that the file of the line format `named` belongs to, for the step it
// asks for. A first part, correction part, merge file or request under another name than its
// own is read from the file named, where it lies in the current directory.
RunNames names_of_transfer(const RunNames& named, const NamedTransfer& transfer) {
  const bool corrected = transfer.step == NamedStep::DECODE_CORRECTED;
  const std::string own =
      transfer.step == NamedStep::ANSWER_REQUEST
          ? parts::request_file_name(transfer.base_name)
          : parts::part_file_name(transfer.base_name,
                                  corrected ? parts::CORRECTION_LETTER : parts::ENCODED_LETTER, 1);
  RunNames names = name_run(own);
  names.directory = named.directory;
  const bool read_from_named =
      transfer.step == NamedStep::DECODE_MERGE_FILE || transfer.step == NamedStep::ANSWER_REQUEST ||
      (transfer.part_number == 1 && transfer.letter != parts::RECOVERY_LETTER);
  if (read_from_named && named.directory.empty() &&
      !platform::equals_ignoring_case(named.file, own)) {
    names.saved_part = named.file;
  }
  return names;
}

// The transfer of the file named for encoding, when it is a file of the line format.
std::optional<NamedTransfer> named_transfer(const CommandLine& command, std::size_t buffer_size) {
  if (command.job != JobKind::ENCODE || command.names.file.empty()) return std::nullopt;
  const std::optional<std::string> path =
      platform::find_ignoring_case(command.names.directory, command.names.file);
  if (!path) return std::nullopt;
  return transfer_of_file(*path, buffer_size);
}

// Says what the file named for encoding is, and what is done instead.
void report_named_transfer(platform::Console& console, const std::string& file,
                           const NamedTransfer& transfer) {
  const std::string shown = platform::shown_name(file);
  const char* data = transfer.data_file.c_str();
  switch (transfer.step) {
    case NamedStep::ANSWER_REQUEST:
      console.print("'%s'  is the request for  '%s':  it is answered, not encoded.\n",
                    shown.c_str(), data);
      return;
    case NamedStep::DECODE_MERGE_FILE:
      console.print("'%s'  is the merge file of  '%s':  it is decoded, not encoded.\n",
                    shown.c_str(), data);
      return;
    default:
      break;
  }
  const char* kind = transfer.letter == parts::RECOVERY_LETTER     ? "recovery file"
                     : transfer.letter == parts::CORRECTION_LETTER ? "correction part"
                                                                   : "part";
  console.print("'%s'  is %s %d of  '%s':  its transfer is decoded, not encoded.\n", shown.c_str(),
                kind, transfer.part_number, data);
}

ExitCode start_encode(const CommandLine& command, const RunNames& names, std::size_t buffer_size,
                      platform::Console& console) {
  const std::optional<std::string> path = platform::find_ignoring_case(names.directory, names.file);
  if (!path || names.file.empty()) parts::report_not_found(console, command.argument);
  encoder::EncodeJob job;
  job.full_path = *path;
  job.data_name = names.dos.full();
  job.base_name = names.dos.base;
  job.lines_per_part = command.lines_per_part;
  job.recovery_percent = command.recovery_percent;
  job.buffer_size = buffer_size;
  return encoder::encode_file(job, console);
}

ExitCode run_job(const CommandLine& command, std::uint32_t free_memory,
                 platform::Console& console) {
  if (command.job == JobKind::USAGE) {
    print_usage(console);
    // The usage text ends without a line break; on a screen the shell's prompt would stick to
    // its last line, so the cursor goes on to the next one.
    if (console.is_terminal()) console.print("\n");
    return ExitCode::SUCCESS;
  }
  if (command.job == JobKind::HELP) {
    show_help(console);
    return ExitCode::SUCCESS;
  }
  if (command.lines_refused) {
    parts::report_illegal_lines_per_part(console);
    return ExitCode::FAILED;
  }
  if (command.recovery_refused) {
    parts::report_illegal_recovery_percent(console);
    return ExitCode::FAILED;
  }
  const std::size_t buffer_size = stream_buffer_size(free_memory);
  // A file of the line format named for encoding names its transfer instead: encoding it would
  // write a new first part over the parts that arrived.
  const std::optional<NamedTransfer> transfer = named_transfer(command, buffer_size);
  CommandLine step = command;
  if (transfer) {
    step.names = names_of_transfer(command.names, *transfer);
    step.job = transfer->step == NamedStep::ANSWER_REQUEST ? JobKind::CORRECT : JobKind::DECODE;
  }
  const RunNames& names = step.names;
  auto notices = [&] {
    if (transfer) report_named_transfer(console, command.names.file, *transfer);
    if (names.renamed) print_rename_notice(console, names);
  };
  // The statistics panel of a decode has its fixed rows right below the banner; on a screen the
  // notices wait until the run has ended, so that they do not push the panel out of its cells.
  const bool notice_first =
      !(step.job == JobKind::DECODE && console.is_terminal() && !console.quiet());
  if (notice_first) notices();
  switch (step.job) {
    case JobKind::CORRECT:
      return start_correction(names, buffer_size, console);
    case JobKind::DECODE:
      break;
    default:
      return start_encode(step, names, buffer_size, console);
  }
  ExitCode code = ExitCode::SUCCESS;
  try {
    code = start_decode(step, names, buffer_size, console);
  } catch (const FatalExit&) {
    if (!notice_first) notices();
    throw;
  }
  if (!notice_first) notices();
  return code;
}

}  // namespace

long read_decimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > DECIMAL_LIMIT) value = DECIMAL_LIMIT;
  }
  return negative ? -value : value;
}

std::size_t stream_buffer_size(std::uint32_t free_memory) {
  // Little free memory would leave no room at all; any size up to 8192 bytes serves.
  if (free_memory <= RESERVED_MEMORY) return MIN_STREAM_BUFFER;
  const std::size_t size = (free_memory - RESERVED_MEMORY) / 3;
  if (size >= parts::MAX_STREAM_BUFFER) return parts::MAX_STREAM_BUFFER;
  return size < MIN_STREAM_BUFFER ? MIN_STREAM_BUFFER : size;
}

JobKind job_for_extension(std::string_view extension) {
  const std::string upper = platform::to_upper_ascii(std::string(extension));
  if (upper == ".ERR") return JobKind::CORRECT;
  if (upper == ".C01" || upper == ".L01" || upper.empty() || upper == ".") return JobKind::DECODE;
  return JobKind::ENCODE;
}

CommandLine read_command_line(std::span<const std::string> args) {
  CommandLine command;
  // The long options go first, wherever they stand; what is left is the classic command line.
  std::vector<std::string> words;
  std::size_t literal_from = std::string::npos;  // the words from here on came after "--"
  std::optional<JobKind> asked;                  // "--help" or "--version", the first given
  for (const std::string& arg : args) {
    if (literal_from != std::string::npos || !arg.starts_with("--")) {
      words.push_back(arg);
    } else if (arg == "--") {
      literal_from = words.size();
    } else if (same_word(arg, "--force")) {
      command.force = true;
    } else if (same_word(arg, "--quiet")) {
      command.quiet = true;
    } else if (same_word(arg, "--help") || same_word(arg, "--version")) {
      if (!asked) asked = same_word(arg, "--help") ? JobKind::OPTION_LIST : JobKind::VERSION;
    } else if (command.job != JobKind::UNKNOWN_OPTION) {
      command.job = JobKind::UNKNOWN_OPTION;
      command.argument = arg;
    }
  }
  if (command.job == JobKind::UNKNOWN_OPTION) return command;
  if (asked) {
    command.job = *asked;
    return command;
  }
  if (words.empty()) return command;
  const std::size_t literal = std::min(literal_from, words.size());
  if (words.size() == 1 && literal == 1 && same_word(words[0], "-h")) {
    command.job = JobKind::HELP;
    return command;
  }

  // "-s nnn", "-snnn", "-r nn" or "-rnn" before the file name; with no file name after it the
  // word is the name.
  std::size_t first = 0;
  while (first < literal) {
    const auto option = option_at(words, first, literal);
    if (!option || first + option->second >= words.size()) break;
    take_option(command, option->first);
    first += option->second;
  }
  const std::span<const std::string> line = std::span(words).subspan(first);
  command.argument = line[0];
  if (const auto options = recovery_options_after(line.subspan(1))) {
    for (const OptionValue& option : *options) take_option(command, option);
  } else if (line.size() == 3 && same_word(line[1], "-s")) {
    take_lines(command, line[2]);
  } else if (line.size() == 2) {
    if (const auto value = attached_lines(line[1])) take_lines(command, *value);
  }
  command.names = name_run(command.argument);
  command.job = job_for_extension(command.names.extension);
  command.merge = line.size() == 2 && same_word(line[1], "-m") && command.names.extension == ".C01";
  return command;
}

RunNames name_run(const std::string& argument) {
  RunNames names;
  const std::size_t slash = argument.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  names.directory = argument.substr(0, start);
  names.file = argument.substr(start);
  const std::size_t dot = names.file.rfind('.');
  if (dot != std::string::npos) names.extension = platform::to_upper_ascii(names.file.substr(dot));
  // A first part saved by a mail client or browser ("report.l01.txt", "REPORT (1).L01") names
  // its sequence, as its own name does; the part itself is found under its saved name.
  std::string sequence = names.file;
  if (const std::optional<std::string> part = mailpath::first_part_of_saved_name(sequence)) {
    sequence = *part;
    names.extension = platform::to_upper_ascii(sequence.substr(sequence.rfind('.')));
  } else if (job_for_extension(names.extension) == JobKind::DECODE) {
    sequence = mailpath::without_copy_number(sequence);
  }
  if (sequence != names.file) names.saved_part = names.file;
  names.dos = parts::dos_name(sequence);
  names.renamed = !names.file.empty() && !parts::fits_dos_name(names.file);
  return names;
}

ExitCode run_with(std::span<const std::string> args, platform::Console& console,
                  std::uint32_t free_memory) {
  if (!builtin_texts_intact()) {
    console.print_error("The program's built-in texts are damaged; reinstall KORVEX. \a \n");
    return ExitCode::SELF_CHECK;
  }
  const CommandLine command = read_command_line(args);
  // The long options' own answers, as the GNU tools give them: on their stream only, without
  // banner or screen clearing.
  switch (command.job) {
    case JobKind::VERSION:
      console.print("korvex %.*s\n", static_cast<int>(parts::VERSION.size()),
                    parts::VERSION.data());
      console.flush();
      return ExitCode::SUCCESS;
    case JobKind::OPTION_LIST:
      print_option_list(console);
      console.flush();
      return ExitCode::SUCCESS;
    case JobKind::UNKNOWN_OPTION:
      console.print_error("Unknown option  '%s'; 'korvex --help' lists the options. \a \n",
                          command.argument.c_str());
      console.flush();
      return ExitCode::FAILED;
    default:
      break;
  }
  platform::ConsoleOptions options = console.options();
  options.quiet = command.quiet;
  options.assume_yes = command.force;
  platform::Console run_console = console.with_options(options);
  ExitCode code = ExitCode::SUCCESS;
  try {
    if (!command.quiet) {
      run_console.clear_screen();
      print_banner(run_console);
    }
    code = run_job(command, free_memory, run_console);
  } catch (const FatalExit& fatal) {
    code = fatal.code;
  } catch (const std::bad_alloc&) {
    // The job's records are gone by now, and with them its incomplete output files.
    run_console.print_error("%s", OUT_OF_MEMORY_TEXT);
    code = ExitCode::OUT_OF_MEMORY;
  }
  run_console.flush();
  return code;
}

int run_program(int argc, char** argv) {
  const platform::ProgramArguments arguments(argc, argv);
  if (!platform::prepare_process()) return static_cast<int>(ExitCode::REFUSED);
  if (!platform::hold_memory_reserve()) {
    platform::write_to_standard_error(OUT_OF_MEMORY_TEXT);
    return static_cast<int>(ExitCode::OUT_OF_MEMORY);
  }
  platform::install_interrupt_cleanup();
  try {
    platform::Console console = platform::Console::for_process();
    const std::vector<std::string> args(arguments.values() + 1,
                                        arguments.values() + arguments.count());
    return static_cast<int>(run_with(args, console, platform::free_memory()));
  } catch (const std::bad_alloc&) {
    platform::write_to_standard_error(OUT_OF_MEMORY_TEXT);
    return static_cast<int>(ExitCode::OUT_OF_MEMORY);
  }
}

}  // namespace korvex::driver
