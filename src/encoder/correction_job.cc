// The correction job: reads a request file, its lines repaired as a decoder repairs them, checks
// it and the data file it names, and re-encodes exactly the requested lines into NAME.C01,
// NAME.C02, ...
#include "encoder/correction_job.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "encoder/part_writer.h"
#include "encoder/request_reader.h"
#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "parts/header_line.h"
#include "parts/job_files.h"
#include "parts/part_kinds.h"
#include "parts/request_layout.h"
#include "parts/text_scanner.h"
#include "platform/dos_time.h"
#include "platform/paths.h"

namespace korvex::encoder {

using parts::end_run;
using parts::ExitCode;

namespace {

using codec::PAYLOAD_BYTES;

// The lines per part of the correction parts when a rebuilt request header does not know those of
// the parts it answers: the encoder's default size (the receiver takes the correction parts' own).
constexpr std::uint16_t DEFAULT_LINES_PER_PART = 200;

// The requested ranges as read from the request lines.
struct Request {
  LineRange ranges[parts::MAX_RANGES];
  int count = 0;
};

// Ends the run with exit code 10, saying why the request cannot be answered.
[[noreturn]] __attribute__((format(printf, 3, 4))) void refuse_request(
    platform::Console& console, const std::string& request_name, const char* format, ...) {
  char reason[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  console.print_error("Request  '%s'  cannot be answered: %s. \a \n",
                      platform::shown_name(request_name).c_str(), reason);
  end_run(ExitCode::BAD_REQUEST);
}

[[noreturn]] void no_error_tolerated(platform::Console& console, const std::string& request_name) {
  console.print_error("No error tolerated while processing  '%s' \a \n",
                      platform::shown_name(request_name).c_str());
  end_run(ExitCode::BAD_REQUEST);
}

// The request's header as found, or rebuilt where it was lost.
struct RequestHeader {
  parts::PartHeader header;
  bool rebuilt = false;               // from the closing lines: the range count is an upper bound
  bool stamp_from_data_file = false;  // no part of the data file beside the request gave its date
};

// The header of the request, searched; where the channel destroyed it, rebuilt from the request's
// closing lines (the data file's name, the moment the request was written, the number of request
// lines) and the first part of the data file beside it (its date, size and lines per part), which
// the originator keeps; else from the data file itself, its date taken when it is opened.
RequestHeader read_request_header(CorrectionJob& job, RequestRepair& repair,
                                  platform::Console& console) {
  RequestHeader found;
  if (parts::find_header(job.request, found.header, &repair)) return found;
  const std::int64_t lines_begin = job.request.tell();
  const std::optional<RequestClosing> closing = repair.read_closing(job.request);
  if (!closing || !job.request.seek(lines_begin)) {
    parts::report_no_header(console, job.request_name);
    end_run(ExitCode::BAD_REQUEST);
  }
  parts::PartHeader& header = found.header;
  header.file_name = closing->data_name;
  header.creation_stamp = closing->creation_stamp;
  header.tag = parts::REQUEST_TAG;
  header.set_range_count(closing->request_lines * parts::RANGES_PER_LINE);
  header.lines_per_part = DEFAULT_LINES_PER_PART;
  found.rebuilt = true;
  found.stamp_from_data_file = true;
  const std::string first_part =
      parts::part_file_name(parts::dos_name(header.file_name).base, parts::ENCODED_LETTER, 1);
  std::string source = "the data file";
  if (const std::optional<std::string> path = platform::find_ignoring_case("", first_part)) {
    parts::PartHeader part;
    std::optional<platform::LineReader> reader = platform::LineReader::open(*path, job.buffer_size);
    if (reader && parts::find_header(*reader, part, &repair) &&
        part.file_name == header.file_name) {
      header.file_stamp = part.file_stamp;
      header.file_size = part.file_size;
      header.lines_per_part = part.lines_per_part;
      found.stamp_from_data_file = false;
      source = "'" + first_part + "'";
    }
  }
  console.print(
      "\nThe header of  '%s'  was lost on the way: rebuilt from its closing lines and %s.\n",
      platform::shown_name(job.request_name).c_str(), source.c_str());
  return found;
}

// Reads the `count` ranges from the request lines that follow the header, each repaired as a
// part's line is (a request crosses the same channel back); what is no request line, or repeats
// one, is passed over. A request line that stays unreadable ends the run: wrong ranges would
// bring wrong corrections.
Request read_ranges(CorrectionJob& job, RequestRepair& repair, int count, bool rebuilt,
                    platform::Console& console) {
  Request request;
  std::uint8_t line[parts::HEADER_READ_LIMIT + 1] = {};
  for (int i = 0; i < count; ++i) {
    const int pair = i % parts::RANGES_PER_LINE;
    if (pair == 0 && !repair.read_request_line(job.request, i / parts::RANGES_PER_LINE, line)) {
      const int last = std::min(i + parts::RANGES_PER_LINE, count);
      if (last == i + 1) {
        console.print_error("Request line  %d  (range  %d)  cannot be read. \n",
                            i / parts::RANGES_PER_LINE + 1, last);
      } else {
        console.print_error("Request line  %d  (ranges  %d  to  %d)  cannot be read. \n",
                            i / parts::RANGES_PER_LINE + 1, i + 1, last);
      }
      no_error_tolerated(console, job.request_name);
    }
    const std::string_view text(
        reinterpret_cast<const char*>(line + codec::PAYLOAD_COLUMN) +
            pair * parts::RANGE_TEXT_WIDTH,
        static_cast<std::size_t>(PAYLOAD_BYTES - pair * parts::RANGE_TEXT_WIDTH));
    parts::TextScanner scanner(text);
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    if (!scanner.number(16, parts::LINE_NUMBER_DIGITS, 0xFFFFFFFF, first) ||
        !scanner.number(16, parts::LINE_NUMBER_DIGITS, 0xFFFFFFFF, last)) {
      no_error_tolerated(console, job.request_name);
    }
    // A rebuilt header knows only the request lines: the empty pairs after the last range end
    // them ((0, 0) can only be the first range, the ranges being ascending).
    if (rebuilt && request.count > 0 && first == 0 && last == 0) break;
    const LineRange range{static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
    // A decoder that could take no line at all lists the whole file twice; the repeat asks for
    // nothing more and is passed over.
    if (request.count > 0 && range.first == request.ranges[request.count - 1].first &&
        range.last == request.ranges[request.count - 1].last) {
      continue;
    }
    request.ranges[request.count++] = range;
  }
  return request;
}

// Ends the run with exit code 5 when several files of the data directory (`paths`, in byte
// order) take the 8.3 name `name` that the request gives: which one was encoded is unknown.
[[noreturn]] void refuse_alike_names(platform::Console& console,
                                     const std::vector<std::string>& paths,
                                     const std::string& name) {
  std::string list;
  for (const std::string& path : paths) list += "  '" + platform::shown_name(path) + "'";
  console.print_error(
      "\nFiles%s  are all taken as  '%s'.\n"
      "Rename or move all but the one that was encoded, then restart KORVEX. \a \n",
      list.c_str(), platform::shown_name(name).c_str());
  end_run(ExitCode::REFUSED);
}

// True when the stamps lie exactly one hour apart on the clock, either way: the file's date as
// shown after the clocks changed for summer or winter time, or in a neighbouring time zone, with
// the file itself untouched.
bool one_hour_apart(std::uint32_t a, std::uint32_t b) {
  constexpr std::int64_t ONE_HOUR = 3600;
  const std::optional<std::int64_t> from = platform::dos_stamp_seconds(a);
  const std::optional<std::int64_t> to = platform::dos_stamp_seconds(b);
  return from && to && (*from - *to == ONE_HOUR || *to - *from == ONE_HOUR);
}

// The two dates of a data file that is refused as changed, and how to give a file that was only
// touched or copied its date back, in the words of this system's shell. The run does not decide
// whether the bytes are the same: its user does, and runs the command.
void report_date_way_back(platform::Console& console, const std::string& data_path,
                          std::uint32_t parts_stamp, std::uint32_t file_stamp) {
  console.print_error(
      "The parts carry the date %s, the file has %s now.\n"
      "If its bytes are unchanged (only its date changed), give it the date back and run KORVEX "
      "again:\n"
      "   %s\n",
      platform::stamp_text(parts_stamp).c_str(), platform::stamp_text(file_stamp).c_str(),
      platform::set_date_command(data_path, parts_stamp).c_str());
}

// Every range must lie inside the file, in ascending order and without overlap.
void check_ranges(const Request& request, std::int32_t last_block, const std::string& data_name,
                  const std::string& request_name, platform::Console& console) {
  for (int i = 0; i < request.count; ++i) {
    const LineRange& r = request.ranges[i];
    const auto first = static_cast<unsigned long>(static_cast<std::uint32_t>(r.first));
    const auto last = static_cast<unsigned long>(static_cast<std::uint32_t>(r.last));
    if (r.first < 0 || r.first > r.last) {
      refuse_request(console, request_name, "range %d (%07lX-%07lX) ends before it begins", i + 1,
                     first, last);
    }
    if (i > 0 && r.first <= request.ranges[i - 1].last) {
      refuse_request(console, request_name,
                     "range %d (%07lX-%07lX) does not follow the range before it", i + 1, first,
                     last);
    }
    if (r.last > last_block) {
      refuse_request(console, request_name,
                     "range %d (%07lX-%07lX) reaches beyond the last line (%07lX) of  '%s'", i + 1,
                     first, last,
                     static_cast<unsigned long>(static_cast<std::uint32_t>(last_block)),
                     platform::shown_name(data_name).c_str());
    }
  }
}

}  // namespace

ExitCode answer_request(CorrectionJob& job, platform::Console& console) {
  // Steps that can refuse the request come first; nothing is created before all have passed.
  RequestRepair repair;
  const RequestHeader read = read_request_header(job, repair, console);
  parts::PartHeader request = read.header;
  if (request.tag != parts::REQUEST_TAG) {
    refuse_request(console, job.request_name, "its header is not that of a request file");
  }
  // The header names the file to read: only a plain name, and only in the command line's
  // directory, so that a request cannot make the job read or write anywhere else.
  const std::string& data_name = request.file_name;
  if (!parts::is_plain_name(data_name)) {
    console.print_error(
        "Request  '%s'  names the data file  '%s', which is no plain file name. \a \n",
        platform::shown_name(job.request_name).c_str(), platform::shown_name(data_name).c_str());
    end_run(ExitCode::REFUSED);
  }
  if (const auto fault = parts::transfer_name_fault(data_name)) {
    console.print_error("Request  '%s'  names the data file  '%s', which %.*s. \a \n",
                        platform::shown_name(job.request_name).c_str(),
                        platform::shown_name(data_name).c_str(), static_cast<int>(fault->size()),
                        fault->data());
    end_run(ExitCode::REFUSED);
  }
  if (request.lines_per_part == 0 || request.lines_per_part > parts::MAX_LINES_PER_PART) {
    refuse_request(console, job.request_name, "its header gives %u lines per part",
                   unsigned{request.lines_per_part});
  }
  if (request.range_count() < 0 || request.range_count() > parts::MAX_RANGES) {
    refuse_request(console, job.request_name, "it asks for %ld ranges, more than %d",
                   static_cast<long>(request.range_count()), parts::MAX_RANGES);
  }

  const std::string named_path = job.data_directory + data_name;
  const parts::DosNameLookup found = parts::find_by_dos_name(job.data_directory, data_name);
  if (found.paths.size() > 1) refuse_alike_names(console, found.paths, data_name);
  std::optional<platform::ByteReader> data;
  std::optional<std::int64_t> size;
  if (found.paths.empty()) {
    // Only regular files are looked for: a device or FIFO of the name is refused as such.
    if (platform::is_special_file(named_path)) parts::refuse_special_file(console, named_path);
    parts::report_not_found(console, named_path);
  }
  data = platform::ByteReader::open(found.paths.front(), job.buffer_size);
  size = platform::file_size(found.paths.front());
  if (!data || !size) parts::refuse_unreadable(console, named_path, found.paths.front());
  const std::string& data_path = found.paths.front();
  // Messages name the data file as its owner knows it: under its own name when it was sent
  // under its 8.3 form.
  const std::string shown_name =
      found.mapped ? platform::shown_name(data_path.substr(data_path.rfind('/') + 1)) : data_name;
  if (found.mapped) parts::report_dos_name(console, shown_name, data_name);

  const Request ranges = read_ranges(job, repair, request.range_count(), read.rebuilt, console);
  if (*size > parts::MAX_FILE_SIZE) parts::refuse_too_large(console, data_path, *size);
  const auto last_block = static_cast<std::int32_t>(codec::lines_of_size(*size) - 1);
  check_ranges(ranges, last_block, shown_name, job.request_name, console);
  const std::span<const LineRange> wanted(ranges.ranges, static_cast<std::size_t>(ranges.count));
  const int part_count = count_parts(wanted, request.lines_per_part);
  if (part_count > parts::MAX_PARTS) {
    refuse_request(console, job.request_name, "its lines need %d correction parts, more than %d",
                   part_count, parts::MAX_PARTS);
  }

  const parts::DosName dos = parts::dos_name(data_name);
  const std::optional<std::uint32_t> file_stamp = platform::file_dos_stamp(data_path);
  if (!file_stamp) parts::report_not_found(console, named_path);
  // Without a part beside it, a rebuilt header knows the file's date from the file alone.
  if (read.stamp_from_data_file) request.file_stamp = *file_stamp;
  if (*file_stamp != request.file_stamp) {
    if (!one_hour_apart(*file_stamp, request.file_stamp)) {
      console.write_highlighted("File creation date conflict,\n\r'" + shown_name +
                                "'  has been modified since  '" + dos.base +
                                ".L01'  was created.\n\rTherefore, a Correction File cannot be "
                                "generated.\n\r");
      report_date_way_back(console, data_path, request.file_stamp, *file_stamp);
      end_run(ExitCode::DATA_MODIFIED);
    }
    console.print(
        "\nThe dates of  '%s'  and  '%s'  differ by one hour: taken as a change of "
        "daylight-saving time.\n",
        shown_name.c_str(), platform::shown_name(job.request_name).c_str());
  }
  const char letter = parts::CORRECTION_LETTER;
  parts::refuse_self_overwrite(console, data_path, dos.base, letter, part_count);

  parts::confirm_overwrite(console, parts::part_file_name(dos.base, letter, 1));
  platform::remove_leftovers("", dos.base + ".");  // of killed runs of this job
  parts::TemporaryFile temporary_file =
      parts::create_temporary_file(console, parts::part_file_name(dos.base, letter, 0));

  PartSequence sequence;
  sequence.base_name = dos.base;
  sequence.letter = letter;
  sequence.header.file_name = data_name;
  // The date that the receiver's parts carry, which its decoder compares with these headers'.
  sequence.header.file_stamp = request.file_stamp;
  sequence.header.file_size = static_cast<std::int32_t>(*size);
  sequence.header.part_count = static_cast<std::uint16_t>(part_count);
  sequence.header.lines_per_part = request.lines_per_part;
  sequence.header.creation_stamp = temporary_file.creation_stamp;
  sequence.header.tag = parts::CORRECTION_TAG;
  write_parts(sequence, wanted, *data, job.buffer_size, console);

  temporary_file.file.discard();  // the empty temporary file goes once the last part is closed
  console.print("   File  '%s'  processed.\n", platform::shown_name(job.request_name).c_str());
  return ExitCode::SUCCESS;
}

}  // namespace korvex::encoder
