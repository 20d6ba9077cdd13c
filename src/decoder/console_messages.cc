// The decoder's texts: what was undone, passed over or not found on the way, what stopped a run,
// and how it ended. Errors go to standard error with a bell, reports to standard output.
#include "decoder/console_messages.h"

#include <span>
#include <string>
#include <utility>

#include "codec/char_classes.h"
#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "parts/job_files.h"
#include "platform/paths.h"

namespace korvex::decoder {

using parts::end_run;
using parts::ExitCode;

namespace {

// A file name with the numbers of its part extensions masked, in upper case: "report.l02.txt"
// and "report.l03.txt" are both "REPORT.L##.TXT".
std::string name_form(std::string_view file) {
  std::string form = platform::to_upper_ascii(std::string(file));
  for (std::size_t at = 0; at + 3 < form.size(); ++at) {
    if (form[at] == '.' && (form[at + 1] == 'L' || form[at + 1] == 'C' || form[at + 1] == 'R') &&
        codec::is_hex_digit(static_cast<std::uint8_t>(form[at + 2])) &&
        codec::is_hex_digit(static_cast<std::uint8_t>(form[at + 3]))) {
      form[at + 2] = form[at + 3] = '#';
    }
  }
  return form;
}

// The texts of a table file that cannot be used, on standard output.
constexpr std::string_view NO_ATTEMPT = "No attempt can be made to correct bit errors.\n";

std::string_view table_fault_text(repair::TableFault fault) {
  switch (fault) {
    case repair::TableFault::NO_MEMORY:
      return "\nNot enough memory available for Bit Error Correction\n";
    case repair::TableFault::NOT_LOCATED:
      return "Environment variable 'KOE' not found, file 'KORVEX.OVL' cannot be located.\n";
    case repair::TableFault::NOT_FOUND:
      return "\nFile 'KORVEX.OVL' not found\n";
    case repair::TableFault::READ_ERROR:
      return "\nError while reading in 'KORVEX.OVL'\n";
    case repair::TableFault::NOT_INTACT:
      break;
  }
  return "'KORVEX.OVL' failed integrity test.\n";
}

constexpr const char* CATASTROPHIC_TEXT =
    "Catastrophic error, no line could be decoded, probably invalid Line Checks.\n\r"
    "Make sure that your Terminal Program (incl. TNC) is set up for 8-bit mode. \a\n\r";

int width(std::string_view text) { return static_cast<int>(text.size()); }

// The names of the parts `numbers` of the sequence `base`: the first few, then how many more.
std::string part_list(const std::string& base, std::span<const int> numbers) {
  constexpr std::size_t NAMED = 6;
  std::string list;
  for (std::size_t i = 0; i < numbers.size() && i < NAMED; ++i) {
    if (i > 0) list += ", ";
    list += parts::part_file_name(base, parts::ENCODED_LETTER, numbers[i]);
  }
  if (numbers.size() > NAMED) list += " and " + std::to_string(numbers.size() - NAMED) + " more";
  return list;
}

}  // namespace

void ConsoleMessages::part_read_from(SourceId source, std::string_view part,
                                     std::string_view file) {
  std::string form = name_form(file);
  std::string& said = name_form_said_[index_of(source)];
  if (form == said) return;
  console_.print("'%s'  read from  '%s'.\n", platform::shown_name(part).c_str(),
                 platform::shown_name(file).c_str());
  said = std::move(form);
}

void ConsoleMessages::mail_path_found(SourceId source, std::string_view part,
                                      const mailpath::MailPath& path) {
  std::optional<mailpath::MailPath>& said = path_said_[index_of(source)];
  if (path.any() && said != path) {
    console_.print("'%s':  %s.\n", platform::shown_name(part).c_str(),
                   mailpath::describe_undone(path).c_str());
  }
  said = path;
}

void ConsoleMessages::header_not_found(std::string_view part, mailpath::PathFault fault) {
  parts::report_no_header(console_, part);
  if (fault == mailpath::PathFault::NONE) return;
  // What the file's lines tell of the cause, and what to do.
  const std::string_view cause = mailpath::describe_fault(fault);
  console_.print_error("'%s':  %.*s. \a \n", platform::shown_name(part).c_str(), width(cause),
                       cause.data());
}

void ConsoleMessages::header_rebuilt(std::string_view part, bool missing, std::string_view file) {
  if (missing) {
    console_.print_error("File  '%s'  not found; its header rebuilt from the header of  '%s' \n",
                         platform::shown_name(part).c_str(), platform::shown_name(file).c_str());
  } else {
    console_.print_error("Header of  '%s'  rebuilt from the header of  '%s' \n",
                         platform::shown_name(part).c_str(), platform::shown_name(file).c_str());
  }
}

void ConsoleMessages::wrong_kind(std::string_view part, std::string_view own_name) {
  console_.print_error(
      "'%s'  holds  '%s'; it is not read as the other: save each file under its own "
      "name. \a \n",
      platform::shown_name(part).c_str(), platform::shown_name(own_name).c_str());
}

void ConsoleMessages::other_version(std::string_view part, std::string_view data_file) {
  console_.print_error("'%s'  belongs to another version of  '%s' \a \n",
                       platform::shown_name(part).c_str(), platform::shown_name(data_file).c_str());
}

void ConsoleMessages::not_regular_file(std::string_view part) {
  parts::report_special_file(console_, std::string(part));
}

void ConsoleMessages::part_boundary_lost(SourceId /*source*/, std::string_view part) {
  console_.print_error(
      "'%.*s'  goes on with the lines of another part whose header was lost; they are not "
      "read as its own. \a \n",
      width(part), part.data());
}

void ConsoleMessages::recovery_unusable(std::string_view data_file, ManifestFault fault) {
  const char* what = fault == ManifestFault::DIFFERENT ? "carry different manifests"
                                                       : "carry no readable manifest";
  console_.print_error("The recovery files of  '%s'  %s; they were not used. \a \n",
                       platform::shown_name(data_file).c_str(), what);
}

void ConsoleMessages::recovery_digests_differ(std::string_view data_file,
                                              std::span<const std::string> files) {
  std::string list;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) list.append(i + 1 == files.size() ? "  and  " : ",  ");
    list.push_back('\'');
    list.append(platform::shown_name(files[i]));
    list.push_back('\'');
  }
  console_.print_error(
      "The recovery files of  '%.*s'  prove different files:  %s  carry different digests; "
      "none of them rebuilds a line. \a \n",
      width(data_file), data_file.data(), list.c_str());
}

void ConsoleMessages::recovery_lines_disagree(std::string_view data_file, std::int64_t stripes) {
  console_.print_error(
      "The recovery lines of  '%.*s'  disagree with the lines received in  %lld  stripe%s: "
      "their lost lines are not rebuilt but asked for. \a \n",
      width(data_file), data_file.data(), static_cast<long long>(stripes), stripes == 1 ? "" : "s");
}

void ConsoleMessages::table_file_unusable(repair::TableFault fault) {
  console_.put(table_fault_text(fault));
  if (fault != repair::TableFault::NO_MEMORY) console_.put(NO_ATTEMPT);
  console_.flush();
}

void ConsoleMessages::refuse(const char* what, const std::string& name, std::string_view why) {
  console_.print_error("%s  '%s'  %.*s; nothing was written. \a \n", what,
                       platform::shown_name(name).c_str(), width(why), why.data());
  end_run(ExitCode::REFUSED);
}

void ConsoleMessages::invalid_file_size(std::int64_t size, const std::string& part) {
  console_.print_error("File size  %lld  in the header of  '%s'  is not valid. \a \n",
                       static_cast<long long>(size), platform::shown_name(part).c_str());
  end_run(ExitCode::REFUSED);
}

void ConsoleMessages::files_differ(const std::string& primary, const std::string& secondary,
                                   const std::string& primary_file,
                                   const std::string& secondary_file) {
  console_.print_error(
      "Files  '%s'  and  '%s'  refer to files  '%s'  and  '%s'  resp. \a \n",
      platform::shown_name(primary).c_str(), platform::shown_name(secondary).c_str(),
      platform::shown_name(primary_file).c_str(), platform::shown_name(secondary_file).c_str());
  console_.print_error(
      "The two belong to different transfers: move the files of the other one "
      "away, then decode again.\n");
  end_run(ExitCode::FILE_MISMATCH);
}

void ConsoleMessages::dates_differ(const std::string& primary, const std::string& secondary,
                                   const std::string& data_file) {
  console_.print_error(
      "File creation date conflict between files  '%s'  and  '%s'\n(encoded from '%s') \a \n",
      platform::shown_name(primary).c_str(), platform::shown_name(secondary).c_str(),
      platform::shown_name(data_file).c_str());
  console_.print_error(
      "They were encoded from different versions of it: move the files of the older one away, "
      "then decode again.\n");
  end_run(ExitCode::DATE_MISMATCH);
}

void ConsoleMessages::too_many_lines_to_merge(const std::string& data_file, std::int64_t limit) {
  console_.print_error(
      "File  '%s'  has more than  %lld  lines, more than one merge file can hold. \a \n",
      platform::shown_name(data_file).c_str(), static_cast<long long>(limit));
  end_run(ExitCode::REFUSED);
}

void ConsoleMessages::merge_base_beyond_end(std::int64_t base, const std::string& part,
                                            const std::string& data_file) {
  console_.print_error(
      "First line  %lld  in the headers of  '%s'  lies beyond the last line of  '%s'. \a \n",
      static_cast<long long>(base), platform::shown_name(part).c_str(),
      platform::shown_name(data_file).c_str());
  end_run(ExitCode::REFUSED);
}

void ConsoleMessages::gaps_joined(std::size_t gaps, std::size_t ranges) {
  console_.print(
      "%zu  gaps joined into the  %zu  ranges a request holds: some lines that "
      "arrived are asked for again.\n",
      gaps, ranges);
}

void ConsoleMessages::unchecked_lines_taken(std::int64_t count) {
  console_.print(
      "%lld  line%s without check characters taken, each where the line before "
      "confirms %s place.\n",
      static_cast<long long>(count), count == 1 ? "" : "s", count == 1 ? "its" : "their");
}

void ConsoleMessages::no_header_anywhere(const std::string& part) {
  console_.print_error(
      "No other file of the transfer gives the header of  '%s':  nothing could be decoded.\n"
      "Save the parts again as they arrived (plain text, 8 bit), then decode again.\n",
      platform::shown_name(part).c_str());
  end_run(ExitCode::NO_HEADER);
}

void ConsoleMessages::sequence_taken(const std::string& asked, const std::string& taken) {
  console_.print("No file  '%s';  the parts  '%s', ...  beside it are read.\n",
                 platform::shown_name(asked).c_str(), taken.c_str());
}

void ConsoleMessages::nothing_decoded() { console_.write_highlighted(CATASTROPHIC_TEXT); }

void ConsoleMessages::merge_written(const std::string& merge_file, const std::string& primary,
                                    const std::string& secondary) {
  console_.print("\n'%s'  reconstituted from files/file sequences\n'%s'  and  '%s' . ",
                 platform::shown_name(merge_file).c_str(), platform::shown_name(primary).c_str(),
                 platform::shown_name(secondary).c_str());
}

void ConsoleMessages::lines_missing(const std::string& data_file, std::int64_t lines,
                                    const std::string& base, std::span<const int> missing,
                                    std::span<const int> lost) {
  console_.print_error("\n'%s'  is not complete yet:  %lld  line%s missing, in  %s.\n",
                       platform::shown_name(data_file).c_str(), static_cast<long long>(lines),
                       lines == 1 ? "" : "s", part_list(base, missing).c_str());
  if (!lost.empty()) {
    console_.print_error("Never arrived:  %s;  fetch %s again where the mailbox still holds %s.\n",
                         part_list(base, lost).c_str(), lost.size() == 1 ? "it" : "them",
                         lost.size() == 1 ? "it" : "them");
  }
}

void ConsoleMessages::recovery_figures(const RecoveryReport& report) {
  if (!console_.quiet()) console_.print("%s\n", recovery_row(report).c_str());
  if (report.lines_unproven > 0) {
    console_.print_error(
        "%lld  rebuilt line%s not proven: no digest arrived, and no recovery line was left "
        "over to check %s. \a \n",
        static_cast<long long>(report.lines_unproven), report.lines_unproven == 1 ? " is" : "s are",
        report.lines_unproven == 1 ? "it" : "them");
  }
}

void ConsoleMessages::request_written(std::size_t ranges, const std::string& request_file,
                                      std::optional<std::int64_t> recovery_lines) {
  if (recovery_lines) {
    console_.print(
        "The recovery files rebuild the rest once  %lld  more line%s arrive%s:  the request asks "
        "for %s.\n\n",
        static_cast<long long>(*recovery_lines), *recovery_lines == 1 ? "" : "s",
        *recovery_lines == 1 ? "s" : "", *recovery_lines == 1 ? "it" : "them");
  } else {
    const unsigned count = static_cast<unsigned>(ranges);
    console_.print("%u  unrecoverable gap%s remain%s.\n\n", count, count == 1 ? "" : "s",
                   count == 1 ? "s" : "");
  }
  console_.print_error("Retransmission Request File '%s' generated.\n",
                       platform::shown_name(request_file).c_str());
  console_.print("Send  '%s'  to the sender, then decode again with its answer.\n",
                 platform::shown_name(request_file).c_str());
}

void ConsoleMessages::digest_differs(const std::string& data_file) {
  console_.print_error(
      "\nFile  '%s'  is not the file that was sent: its SHA-256 is not the one its recovery "
      "files carry.\nIt was not written. \a \n"
      "Parts or recovery files of another version of it are mixed in: keep only the files of "
      "the last transfer, then decode again.\n",
      platform::shown_name(data_file).c_str());
}

void ConsoleMessages::digest_unchecked(const std::string& data_file, DigestUnchecked reason) {
  const char* why = "";
  switch (reason) {
    case DigestUnchecked::UNOPENED:
      why =
          "a recovery file of it could not be opened (no file descriptor or memory left, or no "
          "permission)";
      break;
    case DigestUnchecked::NO_MEMORY:
      why = "there was not enough memory for the cryptography library";
      break;
    case DigestUnchecked::NO_LIBRARY:
      why = "the SHA-256 of the cryptography library is not available";
      break;
  }
  console_.print_error(
      "\nFile  '%s'  was not written: its SHA-256 could not be checked against its recovery "
      "files, as %s. \a \n"
      "Decode again where the run can open its files and load the library.\n",
      data_file.c_str(), why);
}

void ConsoleMessages::restored(const std::string& data_file) {
  console_.print("   File '%s' restored. ", platform::shown_name(data_file).c_str());
}

void ConsoleMessages::no_errors() { console_.print("No unrecoverable errors found.\n\n"); }

}  // namespace korvex::decoder
