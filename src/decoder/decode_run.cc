// The decoding run: the lines of the data file in order from one or two sources, gaps recorded,
// the data file (or the merge file of both sources) written, a request file for what is missing.
#include "decoder/decode_run.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "decoder/gap_list.h"
#include "decoder/recovery_fill.h"
#include "decoder/request_file.h"
#include "decoder/source_reader.h"
#include "decoder/statistics_panel.h"
#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "parts/header_line.h"
#include "parts/job_files.h"
#include "platform/dos_time.h"
#include "platform/memory.h"
#include "platform/monotonic_clock.h"
#include "platform/paths.h"
#include "repair/bit_error.h"
#include "repair/counters.h"
#include "repair/table_file.h"

namespace korvex::decoder {

using parts::end_run;
using parts::ExitCode;

namespace {

using codec::PAYLOAD_BYTES;
using codec::PAYLOAD_COLUMN;

constexpr int PRIMARY = 0;
constexpr int SECONDARY = 1;
// The restored file and the merge file are written in blocks of about 512 lines (42 KB) per write
// call rather than a stream buffer's worth, as the encoder reads the data file.
constexpr std::size_t OUTPUT_BLOCK = 512 * codec::LINE_BUFFER_SIZE;

// The merge file is one part of at most DATA_SEQUENCE_LIMIT lines numbered from the merge base.
// Its header gives 8160 lines per part, the value every merge file carries. The file itself does
// not use it (its lines are numbered from the merge base), but a decoder of the merge file takes
// it as its lines per part and passes it on in a request, as the size of the correction parts.
constexpr std::uint16_t MERGE_LINES_PER_PART = 8160;
static_assert(MERGE_LINES_PER_PART <= parts::MAX_LINES_PER_PART);
constexpr const char* MERGE_TAG = "MER";
constexpr std::int64_t MERGE_LINE_LIMIT = codec::DATA_SEQUENCE_LIMIT;

constexpr const char* CATASTROPHIC_TEXT =
    "Catastrophic error, no line could be decoded, probably invalid Line Checks.\n\r"
    "Make sure that your Terminal Program (incl. TNC) is set up for 8-bit mode. \a\n\r";

// Everything the run owns, from the headers to the last report.
struct DecodeState {
  DecodeState(DecodeJob& job_, platform::Console& console_)
      : job(job_),
        console(console_),
        repairs{counters, table,
                [&job_](const std::string& directory, const std::string& name) {
                  return directory.empty() ? job_.names.find_regular(name)
                                           : platform::find_regular_ignoring_case(directory, name);
                },
                job_.table_directory, console_.out()},
        reader{console_, repairs, job_.names, nullptr, job_.buffer_size, {}, {}} {
    // A quiet run shows no panel: nothing observes the counters, no cell is drawn.
    if (!console_.quiet()) {
      panel.emplace(console_, &platform::monotonic_now);
      panel->set_screen_size_source([&console_] { return console_.screen_size(); });
      reader.panel = &*panel;
      counters.observer = &*panel;
    }
  }

  DecodeJob& job;
  platform::Console& console;
  repair::Counters counters;
  repair::BitTable table;
  repair::RepairContext repairs;
  std::optional<StatisticsPanel> panel;
  ReaderRun reader;
  std::array<SourceState, 2> sources;
  bool two_sources = false;

  std::string data_name;
  std::string merge_name;
  std::string request_name;
  // The data file's size as the first headers give it; later headers cannot change it.
  std::int32_t file_size = 0;
  std::int64_t last_line = -1;
  int last_line_length = PAYLOAD_BYTES;
  std::int64_t merge_base = 0;
  // The merged header line, written first to the merge file; later the trailer line.
  std::uint8_t line[codec::LINE_BUFFER_SIZE] = {};

  // The data file or the merge file, written under a temporary name until the run succeeds.
  std::optional<platform::OutputFile> output;
  // With recovery files beside the parts, the data file's lines are held here (lost ones zero)
  // until the recovery files have filled what they can; the file is written at the end.
  bool holding = false;
  platform::ZeroedBlock held;

  std::int64_t wanted = 0;
  int current = PRIMARY;
  bool gaps_found = false;
  GapList gaps;
};

[[noreturn]] void refuse(platform::Console& console, const char* what, const std::string& name,
                         std::string_view why = "is not a plain file name") {
  console.print_error("%s  '%s'  %.*s; nothing was written. \a \n", what, name.c_str(),
                      static_cast<int>(why.size()), why.data());
  end_run(ExitCode::REFUSED);
}

// Why the data file name of a header may not be restored, or none: it must be a name that both
// sides of a transfer can hold, and neither the table file nor a part that the run reads, which
// the restored file would replace.
std::optional<std::string_view> data_name_fault(const std::string& name, const std::string& base) {
  if (const auto fault = parts::transfer_name_fault(name)) return fault;
  if (platform::equals_ignoring_case(name, repair::TABLE_FILE_NAME)) {
    return "is the name of the table file";
  }
  if (parts::names_a_part(name, base, parts::ENCODED_LETTER) ||
      parts::names_a_part(name, base, parts::CORRECTION_LETTER) ||
      parts::names_a_part(name, base, parts::RECOVERY_LETTER)) {
    return "is the name of a part that this run reads";
  }
  return std::nullopt;
}

// The header of a source's first part, searched and parsed but not taken yet: the sources'
// first headers are compared before either is taken.
parts::PartHeader read_first_header(DecodeState& run, int index, platform::LineReader stream,
                                    const std::string& name) {
  SourceState& source = run.sources[index];
  start_source(source, std::move(stream), name);
  open_mail_path(run.reader, source);
  parts::PartHeader header;
  if (!find_part_header(run.reader, source, header)) {
    report_path_fault(run.reader, source);
    end_run(ExitCode::NO_HEADER);
  }
  return header;
}

void compare_sources(DecodeState& run, const parts::PartHeader& primary,
                     const parts::PartHeader& secondary) {
  if (primary.file_name != secondary.file_name) {
    run.console.print_error("Files  '%s'  and  '%s'  refer to files  '%s'  and  '%s'  resp. \a \n",
                            run.job.primary_name.c_str(), run.job.secondary_name.c_str(),
                            primary.file_name.c_str(), secondary.file_name.c_str());
    end_run(ExitCode::FILE_MISMATCH);
  }
  if (primary.file_stamp != secondary.file_stamp) {
    run.console.print_error(
        "File creation date conflict between files  '%s'  and  '%s'\n(encoded from '%s') \a \n",
        run.job.primary_name.c_str(), run.job.secondary_name.c_str(), primary.file_name.c_str());
    end_run(ExitCode::DATE_MISMATCH);
  }
}

// Reads the first headers, the secondary's first, and sets what the parts of each source must
// agree with: the primary's first part gives its data file and lines per part, the secondary's
// parts must name the same data file and take their lines per part from the first of them
// that is taken. A first correction part of another size is passed over like any later part
// of another version; the primary's first header is taken last, so its shared fields are in
// force.
void read_first_headers(DecodeState& run) {
  DecodeJob& job = run.job;
  std::optional<parts::PartHeader> correction;
  if (run.two_sources) {
    correction = read_first_header(run, SECONDARY, std::move(*job.secondary), job.secondary_name);
  }
  const parts::PartHeader first =
      read_first_header(run, PRIMARY, std::move(job.primary), job.primary_name);
  SourceState& primary = run.sources[PRIMARY];
  primary.version = {first.file_name, first.file_stamp, first.file_size, first.lines_per_part};
  if (correction) {
    compare_sources(run, first, *correction);
    SourceState& secondary = run.sources[SECONDARY];
    secondary.version = {first.file_name, first.file_stamp, first.file_size, std::nullopt};
    if (belongs_to(secondary.version, *correction)) {
      take_header(run.reader, secondary, *correction);
    } else {
      report_other_version(run.reader, secondary);
      open_next_part(run.reader, secondary, SECONDARY);
    }
  }
  take_header(run.reader, primary, first);
}

// The merged header: the primary's data file fields, one part of 8160 lines from the smaller
// first line of the two sources. Built whatever part the primary's first file says it is.
void build_merge_header(DecodeState& run) {
  const parts::PartHeader& primary = run.sources[PRIMARY].header;
  const SourceState& secondary = run.sources[SECONDARY];
  std::int64_t base = primary.first_line;
  if (run.two_sources && secondary.header_taken) {
    base = std::min<std::int64_t>(base, secondary.header.first_line);
  }
  run.merge_base = std::max<std::int64_t>(base, 0);

  parts::PartHeader merged;
  merged.file_name = primary.file_name;
  merged.file_stamp = primary.file_stamp;
  merged.file_size = run.reader.shared.file_size;
  merged.part_number = 1;
  merged.part_count = 1;
  merged.lines_per_part = MERGE_LINES_PER_PART;
  merged.first_line = static_cast<std::int32_t>(run.merge_base);
  merged.creation_stamp = primary.creation_stamp;
  merged.tag = MERGE_TAG;
  parts::build_header_line(merged, run.line);
}

// The names the run writes, the file's size and its last line, all checked before anything is
// written: a header arrives through the channel, so its name must be a plain one.
void settle_output(DecodeState& run) {
  const parts::PartHeader& primary = run.sources[PRIMARY].header;
  run.data_name = primary.file_name;
  run.merge_name = parts::merge_file_name(run.job.base_name);
  run.request_name = parts::request_file_name(run.job.base_name);
  if (const auto fault = data_name_fault(run.data_name, run.job.base_name)) {
    refuse(run.console, "Data file name", run.data_name, *fault);
  }
  if (!parts::is_plain_name(run.request_name)) refuse(run.console, "File", run.request_name);
  if (run.job.merge && !parts::is_plain_name(run.merge_name)) {
    refuse(run.console, "File", run.merge_name);
  }
  const std::int64_t size = run.reader.shared.file_size;
  if (size < 0) {
    run.console.print_error("File size  %lld  in the header of  '%s'  is not valid. \a \n",
                            static_cast<long long>(size), run.job.primary_name.c_str());
    end_run(ExitCode::REFUSED);
  }
  run.file_size = static_cast<std::int32_t>(size);
  run.last_line = (size + PAYLOAD_BYTES - 1) / PAYLOAD_BYTES - 1;
  run.last_line_length = size % PAYLOAD_BYTES == 0 ? PAYLOAD_BYTES : int(size % PAYLOAD_BYTES);
  if (run.job.merge && run.last_line - run.merge_base >= MERGE_LINE_LIMIT) {
    run.console.print_error(
        "File  '%s'  has more than  %lld  lines, more than one merge file can hold. \a \n",
        run.data_name.c_str(), static_cast<long long>(MERGE_LINE_LIMIT));
    end_run(ExitCode::REFUSED);
  }
  // A first part cannot begin after the file's last line; a merge base there would not fit the
  // merged header's seven digits either.
  if (run.job.merge && run.merge_base > std::max<std::int64_t>(run.last_line, 0)) {
    run.console.print_error(
        "First line  %lld  in the headers of  '%s'  lies beyond the last line of  '%s'. \a \n",
        static_cast<long long>(run.merge_base), run.job.primary_name.c_str(),
        run.data_name.c_str());
    end_run(ExitCode::REFUSED);
  }
  if (run.panel) run.panel->show_total(run.last_line);
  // A merge leaves the recovery files for the decode of the merge file.
  if (!run.job.merge && run.last_line >= 0 &&
      recovery_files_beside(run.job.names, run.job.base_name)) {
    run.holding = true;
    run.held = platform::ZeroedBlock(static_cast<std::size_t>(run.last_line + 1) * PAYLOAD_BYTES);
  }
}

void open_output(DecodeState& run) {
  // What killed runs of this job left here goes first.
  platform::remove_leftovers(run.job.names, run.job.base_name + ".");
  platform::remove_leftovers(run.job.names, run.data_name);
  const std::string& name = run.job.merge ? run.merge_name : run.data_name;
  parts::confirm_overwrite(run.console, name);
  run.output = platform::OutputFile::create(
      name, run.job.merge ? platform::FileMode::TEXT : platform::FileMode::BYTES,
      std::max(run.job.buffer_size, OUTPUT_BLOCK));
  if (!run.output) {
    run.console.print_error("File  '%s'  cannot be opened. \a \n", name.c_str());
    end_run(ExitCode::CANNOT_OPEN);
  }
  if (run.job.merge) parts::write_or_abort(run.console, *run.output, run.line, codec::LINE_LENGTH);
}

void record_gap(DecodeState& run, std::int64_t first, std::int64_t last) {
  if (!run.holding && run.gaps.full()) {
    run.console.print_error("More than  %u  gaps in input file(s) \a \n", unsigned{MAX_GAPS});
    end_run(ExitCode::TOO_MANY_GAPS);
  }
  // A source cannot deliver lines past the file's end; a header that says otherwise would
  // make the gap run past it.
  run.gaps.append(
      {static_cast<std::int32_t>(first), static_cast<std::int32_t>(std::min(last, run.last_line))});
  if (run.panel) run.panel->show_gap_count(run.gaps.shown_count());
}

// The wanted line stands in the current slot of source `index`.
void take_line(DecodeState& run, int index) {
  std::uint8_t* line = run.sources[index].current_slot().buffer.data();
  if (run.holding) {
    std::copy_n(line + PAYLOAD_COLUMN, PAYLOAD_BYTES,
                run.held.bytes().data() + static_cast<std::size_t>(run.wanted) * PAYLOAD_BYTES);
  } else if (run.job.merge) {
    const std::int64_t sequence = run.wanted - run.merge_base;
    if (sequence < 0 || sequence >= MERGE_LINE_LIMIT) {
      // Only a part whose header contradicts the first parts' gives such a line: the merge
      // file cannot number it, so it stays missing there and is asked for again.
      run.gaps_found = true;
      record_gap(run, run.wanted, run.wanted);
      return;
    }
    std::uint8_t merged[codec::LINE_BUFFER_SIZE];
    std::copy_n(line + PAYLOAD_COLUMN, PAYLOAD_BYTES, merged + PAYLOAD_COLUMN);
    codec::encode_line(codec::LineMode::DATA, merged, static_cast<std::uint16_t>(sequence));
    codec::append_check_chars(merged);
    parts::write_line_or_abort(run.console, *run.output, merged, codec::LINE_LENGTH);
  } else if (!run.gaps_found) {
    const std::size_t count =
        run.wanted == run.last_line ? std::size_t(run.last_line_length) : PAYLOAD_BYTES;
    parts::write_or_abort(run.console, *run.output, line + PAYLOAD_COLUMN, count);
  }
}

void main_loop(DecodeState& run) {
  auto is_active = [&run](int index) { return run.sources[index].active; };
  while (run.wanted <= run.last_line && (is_active(PRIMARY) || is_active(SECONDARY))) {
    const int current = run.current;
    const int other = current ^ 1;
    const std::int64_t delivered =
        read_source_line(run.reader, run.sources[current], current, run.wanted);
    if (delivered == run.wanted) {
      take_line(run, current);
      if (run.panel) run.panel->show_line_number(current, run.wanted);
      ++run.wanted;
      continue;
    }
    std::int64_t other_delivered = -1;
    if (is_active(other)) {
      other_delivered = read_source_line(run.reader, run.sources[other], other, run.wanted);
      if (other_delivered == run.wanted) {
        run.current = other;
        continue;
      }
    }
    // Neither source has the wanted line: the gap ends before the nearest line one of them has.
    run.gaps_found = true;
    std::int64_t next;
    if (is_active(current) && is_active(other)) {
      if (delivered > other_delivered) run.current = other;
      next = run.current == current ? delivered : other_delivered;
    } else if (is_active(current) || is_active(other)) {
      run.current = is_active(current) ? current : other;
      next = run.current == current ? delivered : other_delivered;
    } else {
      record_gap(run, run.wanted, run.last_line);
      break;
    }
    record_gap(run, run.wanted, next - 1);
    run.wanted = next;
  }
}

void write_merge_trailer(DecodeState& run) {
  const parts::PartHeader& primary = run.sources[PRIMARY].header;
  parts::build_trailer_line(primary.file_name, primary.creation_stamp,
                            static_cast<std::uint16_t>(run.wanted), run.line);
  parts::write_or_abort(run.console, *run.output, run.line, codec::LINE_LENGTH);
  parts::write_or_abort(run.console, *run.output, parts::END_LINES.data(), parts::END_LINES.size());
  run.console.print(
      "\n'%s'  reconstituted from files/file sequences\n'%s'  and  '%s' . ", run.merge_name.c_str(),
      run.sources[PRIMARY].name.c_str(),
      run.two_sources ? run.sources[SECONDARY].name.c_str() : run.job.secondary_name.c_str());
  // The complete file takes its name; an existing file of that name is replaced only now.
  parts::close_or_abort(run.console, *run.output);
}

ExitCode finish(DecodeState& run) {
  const bool catastrophic = run.wanted == 0 && run.last_line >= 0;
  if (catastrophic) {
    // Not one line could be taken: the whole file is asked for.
    run.gaps.append({0, static_cast<std::int32_t>(run.last_line)});
    if (run.panel) run.panel->show_gap_count(run.gaps.shown_count());
    run.gaps_found = true;
    run.console.write_highlighted(CATASTROPHIC_TEXT);
  }
  // The panel counts the gaps as the sources left them, before any was filled.
  const std::uint16_t gap_count = run.gaps.shown_count();
  // A run that took no line has nothing for the recovery files to complete.
  std::optional<RecoveryReport> recovery;
  if (run.holding && !catastrophic) {
    recovery = fill_from_recovery(run.reader, run.sources[PRIMARY].version, run.job.base_name,
                                  {run.held.bytes(), run.file_size, run.gaps});
    if (!recovery->read) recovery.reset();
    run.gaps_found = !run.gaps.entries.empty();
  }
  if (run.panel) {
    run.panel->show_final(run.counters, gap_count, errors_total(run.counters, gap_count));
  }
  // The recovery row follows the panel once the digest is known.
  auto show_recovery_row = [&run, &recovery] {
    if (run.panel && recovery) run.console.print("%s\n", recovery_row(*recovery).c_str());
  };

  if (run.job.merge) write_merge_trailer(run);

  const parts::PartHeader& primary = run.sources[PRIMARY].header;
  if (run.gaps_found) {
    show_recovery_row();
    // Usable recovery files cut the request down to what they still need; without them the run
    // holds to the gaps a request can ask for, as a run without recovery files does.
    std::span<const Gap> asked = run.gaps.gaps();
    if (recovery && recovery->usable) {
      asked = recovery->request;
    } else if (asked.size() > std::size_t{MAX_GAPS} + (catastrophic ? 1 : 0)) {
      run.console.print_error("More than  %u  gaps in input file(s) \a \n", unsigned{MAX_GAPS});
      end_run(ExitCode::TOO_MANY_GAPS);
    }
    if (!run.job.merge) {
      run.console.print_error("\nDecoding of  '%s'  failed.\n", run.data_name.c_str());
    }
    RequestFile request;
    request.request_name = run.request_name;
    request.data_name = run.data_name;
    request.file_stamp = primary.file_stamp;
    request.creation_stamp = primary.creation_stamp;
    request.file_size = run.file_size;
    request.lines_per_part = run.reader.shared.lines_per_part;
    request.last_line = run.last_line;
    request.buffer_size = run.job.buffer_size;
    write_request_file(request, asked, run.console);
    // The incomplete data file goes; a file of its name that was there stays as it was.
    if (!run.job.merge) run.output->discard();
    return ExitCode::FAILED;
  }
  if (!run.job.merge) {
    if (run.holding) {
      // Written under its temporary name while its digest is computed beside; it takes its
      // name only once verified.
      const std::span<const std::uint8_t> bytes =
          run.held.bytes().first(static_cast<std::size_t>(run.file_size));
      auto write = [&run, bytes] {
        parts::write_or_abort(run.console, *run.output, bytes.data(), bytes.size());
      };
      if (recovery) {
        recovery->digest = check_digest(bytes, recovery->digests, write);
      } else {
        write();
      }
    }
    show_recovery_row();
    if (recovery && recovery->digest == DigestCheck::DIFFERS) {
      run.console.print_error(
          "\nFile  '%s'  is not the file that was sent: its SHA-256 is not the one its recovery "
          "files carry.\nIt was not written. \a \n",
          run.data_name.c_str());
      run.output->discard();
      return ExitCode::DIGEST_MISMATCH;
    }
    const std::time_t date = platform::time_from_dos_stamp(primary.file_stamp);
    if (date != static_cast<std::time_t>(-1)) run.output->set_modification_time(date);
    parts::close_or_abort(run.console, *run.output);
    run.console.print("   File '%s' restored. ", run.data_name.c_str());
  }
  run.console.print("No unrecoverable errors found.\n\n");
  return ExitCode::SUCCESS;
}

}  // namespace

ExitCode decode_run(DecodeJob& job, platform::Console& console) {
  // One record for the whole run; its size (two sources with their line slots) keeps it off
  // the stack.
  auto run = std::make_unique<DecodeState>(job, console);
  run->two_sources = job.secondary.has_value();

  if (run->panel) {
    run->panel->print_panel(
        job.primary_name,
        run->two_sources ? std::optional<std::string_view>(job.secondary_name) : std::nullopt);
  }
  read_first_headers(*run);
  if (job.merge) build_merge_header(*run);
  settle_output(*run);
  open_output(*run);

  main_loop(*run);
  return finish(*run);
}

}  // namespace korvex::decoder
