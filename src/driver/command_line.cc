// The program's main flow: self-check, the long options, banner, usage and help, the option "-s",
// the run settings and names, and the one job that the extension of the file argument chooses.
#include "driver/command_line.h"

#include <algorithm>
#include <array>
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
#include "recovery/manifest.h"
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
// The last line of a refused command line, on standard error.
constexpr std::string_view USAGE_LINE =
    "Usage: korvex [options] FILE [options]   ('korvex --help' lists the options)";

bool same_word(std::string_view a, std::string_view b) {
  return platform::equals_ignoring_case(std::string(a), std::string(b));
}

// The options without a value, which count wherever they stand.
enum class Flag { FORCE, QUIET, MERGE, HELP_PAGES, OPTION_LIST, VERSION };

struct FlagName {
  std::string_view name;
  Flag flag;
};

constexpr std::array<FlagName, 9> FLAG_NAMES = {{
    {"-f", Flag::FORCE},
    {"--force", Flag::FORCE},
    {"-q", Flag::QUIET},
    {"--quiet", Flag::QUIET},
    {"-m", Flag::MERGE},
    {"-h", Flag::HELP_PAGES},
    {"--help", Flag::OPTION_LIST},
    {"-V", Flag::VERSION},  // also "-v": case does not matter
    {"--version", Flag::VERSION},
}};

std::optional<Flag> flag_named(std::string_view word) {
  for (const FlagName& flag : FLAG_NAMES) {
    if (same_word(word, flag.name)) return flag.flag;
  }
  return std::nullopt;
}

// The options with a value: what they set, their short name (none for "--part-bytes") and their
// long name.
enum class Setting { LINES, RECOVERY, PART_BYTES };

struct ValueOption {
  Setting setting;
  std::string_view short_name;
  std::string_view long_name;
};

constexpr std::array<ValueOption, 3> VALUE_OPTIONS = {{
    {Setting::LINES, "-s", "--lines"},
    {Setting::RECOVERY, "-r", "--recovery"},
    {Setting::PART_BYTES, "", "--part-bytes"},
}};

// An option with a value found in one word, and its value when the word holds it.
struct ValueOptionWord {
  Setting setting;
  std::optional<std::string_view> value;  // none: the value is the next word
};

bool begins_with_number(std::string_view text) {
  const std::size_t digit = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  return digit < text.size() && text[digit] >= '0' && text[digit] <= '9';
}

// "-s", "--lines", "-s=50", "--lines=50" or "-s50" (a number attached to a short name: "-sample"
// is no option), and the same for the others; none when `word` is none of them.
std::optional<ValueOptionWord> value_option_in(std::string_view word) {
  for (const ValueOption& option : VALUE_OPTIONS) {
    for (const std::string_view name : {option.short_name, option.long_name}) {
      if (name.empty() || word.size() < name.size() ||
          !same_word(word.substr(0, name.size()), name)) {
        continue;
      }
      const std::string_view rest = word.substr(name.size());
      if (rest.empty()) return ValueOptionWord{option.setting, std::nullopt};
      if (rest[0] == '=') return ValueOptionWord{option.setting, rest.substr(1)};
      if (name == option.short_name && begins_with_number(rest)) {
        return ValueOptionWord{option.setting, rest};
      }
    }
  }
  return std::nullopt;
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

// The lines per part that "--part-bytes" gives: the most whose part files, and with "-r" the
// recovery files (which are longer), fit in `bytes`; refused below the least that "-s" takes.
void take_part_bytes(CommandLine& command, long bytes) {
  command.part_bytes = bytes;
  std::int64_t lines = parts::lines_within_bytes(bytes);
  if (command.recovery_percent > 0) {
    lines = std::min(lines, parts::lines_within_bytes(bytes, recovery::RECOVERY_FILE_EXTRA_LINES));
  }
  command.part_bytes_refused = lines < MIN_LINES_PER_PART;
  if (!command.part_bytes_refused) {
    command.lines_per_part =
        static_cast<int>(std::min<std::int64_t>(lines, parts::MAX_LINES_PER_PART));
  }
}

// The first mistake of each rank: one in an option's own word ends the run whatever else is
// given; the others only a run that needs a file.
struct Mistakes {
  std::optional<std::pair<Mistake, std::string>> in_option;
  std::optional<std::pair<Mistake, std::string>> in_line;
  void note(Mistake mistake, const std::string& word) {
    auto& first = mistake == Mistake::UNKNOWN_OPTION || mistake == Mistake::MISSING_VALUE
                      ? in_option
                      : in_line;
    if (!first) first = std::pair(mistake, word);
  }
};

CommandLine usage_error(CommandLine command, const std::pair<Mistake, std::string>& mistake) {
  command.job = JobKind::USAGE_ERROR;
  command.mistake = mistake.first;
  command.wrong_word = mistake.second;
  return command;
}

// The directory named with the part of a decode when it is not the current one, where the parts
// are read all the same; empty otherwise.
std::string other_directory_of_parts(const CommandLine& command) {
  const std::string& directory = command.names.directory;
  if (command.job != JobKind::DECODE || directory.empty()) return "";
  const std::optional<platform::FileIdentity> named = platform::file_identity(directory);
  return named && named == platform::file_identity(".") ? "" : directory;
}

// The words on how the run takes its command line: the name taken in its 8.3 form, the
// directory of the parts that is not read, a "-m" that has nothing to merge.
void print_notices(platform::Console& console, const CommandLine& command) {
  const RunNames& names = command.names;
  if (names.renamed) parts::report_dos_name(console, names.file, names.dos.full());
  const std::string directory = other_directory_of_parts(command);
  if (!directory.empty()) {
    console.print("\nPart files are read from the current directory, not from  '%s'.\n",
                  platform::shown_name(directory).c_str());
  }
  if (command.merge_ignored) {
    console.print("\nOption -m merges only with NAME.C01; it is left out for  '%s'.\n",
                  platform::shown_name(names.file).c_str());
  }
}

// What "--part-bytes" chose for an encode: the lines per part and the largest files they give.
void print_part_bytes_choice(platform::Console& console, const CommandLine& command) {
  const int lines = command.lines_per_part;
  std::string text = "\n--part-bytes: " + std::to_string(lines) + " lines per part";
  if (lines == parts::MAX_LINES_PER_PART) text += " (the most)";
  text += ", parts of at most " + parts::grouped_number(parts::part_file_bytes(lines)) + " bytes";
  if (command.recovery_percent > 0) {
    text +=
        ",\nrecovery files of at most " +
        parts::grouped_number(parts::part_file_bytes(lines, recovery::RECOVERY_FILE_EXTRA_LINES)) +
        " bytes";
  }
  console.print("%s.\n", text.c_str());
}

// Too few bytes for "--part-bytes": says the least that give a part file (and with "-r" a
// recovery file) of 10 lines.
void report_illegal_part_bytes(platform::Console& console, const CommandLine& command) {
  const bool recovery = command.recovery_percent > 0;
  const std::int64_t least = parts::part_file_bytes(
      MIN_LINES_PER_PART, recovery ? recovery::RECOVERY_FILE_EXTRA_LINES : 0);
  console.print_error("Illegal --part-bytes - choose %s or more (a %s file of %d lines) \a \n",
                      parts::grouped_number(least).c_str(), recovery ? "recovery" : "part",
                      MIN_LINES_PER_PART);
}

// The one line on what is wrong with the command line, and the usage line.
void report_usage_error(platform::Console& console, const CommandLine& command) {
  const std::string shown_word = platform::shown_name(command.wrong_word);
  const char* word = shown_word.c_str();
  switch (command.mistake) {
    case Mistake::UNKNOWN_OPTION:
      if (command.wrong_word.find('.') != std::string::npos) {
        console.print_error(
            "Unknown option  '%s'; a file name that begins with '-' goes after '--'. \a \n", word);
      } else {
        console.print_error("Unknown option  '%s'. \a \n", word);
      }
      break;
    case Mistake::MISSING_VALUE: {
      const std::optional<ValueOptionWord> option = value_option_in(command.wrong_word);
      const Setting setting = option ? option->setting : Setting::LINES;
      const char* what = setting == Setting::LINES      ? "the lines per part, 10 to 8192"
                         : setting == Setting::RECOVERY ? "the percent of recovery lines, 1 to 50"
                                                        : "the most bytes of a part file";
      console.print_error("Option  '%s'  needs a value: %s. \a \n", word, what);
      break;
    }
    case Mistake::SECOND_FILE:
      console.print_error("One file per run:  '%s'  is a second file name after  '%s'. \a \n", word,
                          platform::shown_name(command.argument).c_str());
      break;
    case Mistake::NO_FILE:
      console.print_error("Option  '%s'  given, but no file named. \a \n", word);
      break;
    case Mistake::LINES_TWICE:
      console.print_error(
          "Options  '%s'  and  '--part-bytes'  both set the lines per part; give one. \a \n", word);
      break;
    case Mistake::NONE:
      break;
  }
  console.print_error("%.*s\n", static_cast<int>(USAGE_LINE.size()), USAGE_LINE.data());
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
  job.named_directory = other_directory_of_parts(command);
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
  const std::string shown_data = platform::shown_name(transfer.data_file);
  const char* data = shown_data.c_str();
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
  if (!path || names.file.empty())
    parts::report_file_to_encode_not_found(console, command.argument);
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
  if (command.part_bytes_refused) {
    report_illegal_part_bytes(console, command);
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
    print_notices(console, step);
  };
  // The statistics panel of a decode has its fixed rows right below the banner; on a screen the
  // notices wait until the run has ended, so that they do not push the panel out of its cells.
  const bool notice_first =
      !(step.job == JobKind::DECODE && console.is_terminal() && !console.quiet());
  if (notice_first) notices();
  if (step.job == JobKind::ENCODE && step.part_bytes > 0) print_part_bytes_choice(console, step);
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
  // The options without a value go first, wherever they stand; what is left are the file name
  // and the options with a value. Every word after "--" is a file name, whatever it looks like.
  std::vector<std::string> words;
  std::size_t literal_from = std::string::npos;  // the words from here on came after "--"
  std::optional<JobKind> asked;                  // "--help" or "--version", the first given
  bool help_pages = false;
  bool merge_asked = false;
  for (const std::string& arg : args) {
    const std::optional<Flag> flag =
        literal_from == std::string::npos ? flag_named(arg) : std::nullopt;
    if (literal_from == std::string::npos && arg == "--") {
      literal_from = words.size();
    } else if (!flag) {
      words.push_back(arg);
    } else if (*flag == Flag::FORCE) {
      command.force = true;
    } else if (*flag == Flag::QUIET) {
      command.quiet = true;
    } else if (*flag == Flag::MERGE) {
      merge_asked = true;
    } else if (*flag == Flag::HELP_PAGES) {
      help_pages = true;
    } else if (!asked) {
      asked = *flag == Flag::OPTION_LIST ? JobKind::OPTION_LIST : JobKind::VERSION;
    }
  }

  const std::size_t literal = std::min(literal_from, words.size());
  Mistakes mistakes;
  bool file_named = false;
  std::string file_option;   // the first option given that acts on a file
  std::string lines_option;  // the last "-s" or "--lines" given
  std::optional<long> part_bytes;
  std::string part_bytes_option;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (at >= literal || word.size() < 2 || word[0] != '-') {
      if (file_named) {
        mistakes.note(Mistake::SECOND_FILE, word);
      } else {
        command.argument = word;
        file_named = true;
      }
      continue;
    }
    const std::optional<ValueOptionWord> option = value_option_in(word);
    if (!option) {
      mistakes.note(Mistake::UNKNOWN_OPTION, word);
      continue;
    }
    std::string_view value;
    if (option->value) {
      value = *option->value;
    } else if (at + 1 < literal) {
      value = words[++at];
    } else {
      mistakes.note(Mistake::MISSING_VALUE, word);
      continue;
    }
    if (file_option.empty()) file_option = word;
    switch (option->setting) {
      case Setting::LINES:
        take_lines(command, value);
        lines_option = word;
        break;
      case Setting::RECOVERY:
        take_recovery(command, value);
        break;
      case Setting::PART_BYTES:
        part_bytes = read_decimal(value);
        part_bytes_option = word;
        break;
    }
  }
  if (part_bytes && !lines_option.empty()) {
    mistakes.note(Mistake::LINES_TWICE, lines_option);
  } else if (part_bytes) {
    take_part_bytes(command, *part_bytes);
  }
  if (merge_asked && file_option.empty()) file_option = "-m";
  if (!file_named && !file_option.empty()) mistakes.note(Mistake::NO_FILE, file_option);

  if (mistakes.in_option) return usage_error(std::move(command), *mistakes.in_option);
  if (asked || help_pages) {
    command.job = asked ? *asked : JobKind::HELP;
    command.argument.clear();
    return command;
  }
  if (mistakes.in_line) return usage_error(std::move(command), *mistakes.in_line);
  if (!file_named) return command;
  command.names = name_run(command.argument);
  command.job = job_for_extension(command.names.extension);
  command.merge = merge_asked && command.names.extension == ".C01";
  command.merge_ignored = merge_asked && !command.merge;
  return command;
}

RunNames name_run(const std::string& argument) {
  RunNames names;
  // The system's separators: on Windows, docs\report.txt names a directory too.
  names.file = platform::file_name_of(argument);
  names.directory = argument.substr(0, argument.size() - names.file.size());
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
    case JobKind::USAGE_ERROR:
      report_usage_error(console, command);
      console.flush();
      return ExitCode::USAGE_ERROR;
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
