// The decoding run: the first parts found and their headers compared, the lines of the data file
// taken in order from one or two sources with gaps recorded, then the output completed or a
// request file written for what is missing.
#include "decoder/decode_run.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "codec/line_format.h"
#include "decoder/console_messages.h"
#include "decoder/decode_events.h"
#include "decoder/gap_list.h"
#include "decoder/part_catalog.h"
#include "decoder/part_sequence.h"
#include "decoder/recovery_fill.h"
#include "decoder/request_file.h"
#include "decoder/run_events.h"
#include "decoder/run_output.h"
#include "decoder/statistics_panel.h"
#include "decoder/table_file_reader.h"
#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "parts/header_line.h"
#include "parts/job_files.h"
#include "platform/files.h"
#include "platform/monotonic_clock.h"
#include "platform/paths.h"
#include "repair/bit_error.h"
#include "repair/counters.h"
#include "repair/table_file.h"

namespace korvex::decoder {

using parts::end_run;
using parts::ExitCode;

namespace {

constexpr int PRIMARY = index_of(SourceId::PRIMARY);
constexpr int SECONDARY = index_of(SourceId::SECONDARY);

// Every merge file's header says 8160 lines per part. The file itself does not use it (its lines
// are numbered from the merge base), but a decoder of the merge file takes it as its lines per
// part and passes it on in a request, as the size of the correction parts: stored merge files
// carry it, so it stays as it is.
constexpr std::uint16_t MERGE_LINES_PER_PART = 8160;
static_assert(MERGE_LINES_PER_PART <= parts::MAX_LINES_PER_PART);

// Who hears what the run's pieces report: the console messages always, the panel unless the run
// is quiet.
struct Listeners {
  explicit Listeners(platform::Console& console) : messages(console), events(messages, panel) {
    if (console.quiet()) return;
    panel.emplace(console, &platform::monotonic_now);
    panel->set_screen_size_source([&console] { return console.screen_size(); });
  }

  ConsoleMessages messages;
  std::optional<StatisticsPanel> panel;  // none in a quiet run: no cell is drawn
  RunEvents events;
};

// The repairs of the run, their counters and the table file they load on first need.
struct Repairs {
  Repairs(DecodeJob& job, DecodeEvents& events)
      : table_file(job.names, job.table_directory, events), context{counters, table, table_file} {
    counters.observer = &events;
  }

  repair::Counters counters;
  repair::BitTable table;
  TableFileReader table_file;
  repair::RepairContext context;
};

// The files the run writes, named and checked before anything is written.
struct OutputNames {
  std::string data;     // the data file, as the primary's first header names it
  std::string merge;    // NAME.L00
  std::string request;  // NAME.ERR
};

// The merge file's merged header line, and its first line, from which its lines are numbered.
struct MergeHeader {
  std::int64_t base = 0;
  std::uint8_t line[codec::LINE_BUFFER_SIZE] = {};
};

// How far the lines have come.
struct Progress {
  std::int64_t wanted = 0;  // the next line of the data file
  int current = PRIMARY;    // the source asked first
  bool gaps_found = false;  // a line is missing, for now
  GapList gaps;
};

// Everything the run owns, from the first parts to the last report.
struct DecodeRun {
  DecodeRun(DecodeJob& job_, platform::Console& console_)
      : job(job_),
        console(console_),
        listeners(console_),
        repairs(job_, listeners.events),
        catalog(job_.names, job_.buffer_size, repairs.context, listeners.events),
        sources{Source(SourceId::PRIMARY, primary_name(), context()),
                Source(SourceId::SECONDARY, secondary_name(), context())} {}

  SourceContext context() { return {catalog, shared, repairs.context, listeners.events}; }
  std::string primary_name() const {
    return parts::part_file_name(job.base_name, parts::ENCODED_LETTER, 1);
  }
  std::string secondary_name() const {
    return parts::part_file_name(job.base_name, parts::CORRECTION_LETTER, 1);
  }
  PartSequence& parts_of(int index) { return sources[index].parts; }

  DecodeJob& job;
  platform::Console& console;
  Listeners listeners;
  Repairs repairs;
  SharedHeaderFields shared;
  PartCatalog catalog;
  std::array<Source, 2> sources;
  bool two_sources = false;
  OutputNames names;
  FileShape shape;
  MergeHeader merge;
  // With recovery files beside the parts, the output holds the lines for them.
  bool holding = false;
  std::unique_ptr<RunOutput> output;
  Progress progress;
};

// The first parts' files, opened before anything is shown. A missing first part of the primary
// is passed over when its header can be rebuilt from another file of the transfer.
struct FirstParts {
  std::optional<platform::LineReader> primary;  // none: missing, its header rebuilt
  std::optional<parts::PartHeader> primary_rebuilt;
  std::optional<platform::LineReader> secondary;
};

// The first part `name` of a sequence: under its own name, a mail-client name or its header.
// When `saved` names it (the name given with a copy number), that file is read where it exists.
// None when it is nowhere.
std::optional<platform::LineReader> open_first_part(DecodeRun& run, const std::string& name,
                                                    const std::string& saved) {
  std::optional<std::string> found;
  if (!saved.empty()) found = run.job.names.find(saved);
  // A device or FIFO under the saved name is refused by that name.
  const std::string& named = found ? saved : name;
  if (!found) found = run.catalog.first_part_file(name, true);
  if (!found) return std::nullopt;
  if (auto reader = platform::LineReader::open(*found, run.job.buffer_size)) {
    return std::move(*reader);
  }
  if (platform::is_special_file(*found)) parts::refuse_special_file(run.console, named);
  parts::report_first_part_not_found(run.console, named, run.job.named_directory);
}

// NAME.L01, and NAME.C01 as the second source: required when it was named, else read when it
// lies beside (found by its name alone). NAME.L01 is required unless another file of the
// transfer gives its header.
FirstParts open_first_parts(DecodeRun& run) {
  const DecodeJob& job = run.job;
  FirstParts first;
  if (job.correction_named) {
    first.secondary = open_first_part(run, run.secondary_name(), job.saved_part);
    if (!first.secondary)
      parts::report_first_part_not_found(run.console, run.secondary_name(), job.named_directory);
  }
  first.primary =
      open_first_part(run, run.primary_name(), job.correction_named ? "" : job.saved_part);
  if (!first.primary) {
    first.primary_rebuilt = run.catalog.rebuild_first_header(run.primary_name(), true);
    if (!first.primary_rebuilt)
      parts::report_first_part_not_found(run.console, run.primary_name(), job.named_directory);
  }
  if (!job.correction_named) {
    if (const auto found = run.catalog.first_part_file(run.secondary_name(), false)) {
      first.secondary = platform::LineReader::open(*found, job.buffer_size);
      // A correction sequence that only lies beside the parts is not needed: one that is not a
      // regular file is passed over with a word.
      if (!first.secondary && platform::is_special_file(*found)) {
        parts::report_special_file(run.console, run.secondary_name());
      }
    }
  }
  return first;
}

bool same_data_file(const parts::PartHeader& a, const parts::PartHeader& b) {
  return a.file_name == b.file_name && a.file_stamp == b.file_stamp && a.file_size == b.file_size;
}

// The header of a source's first part, searched but not taken yet: the sources' first headers
// are compared before either is taken. A secondary without one ends the run; the primary's is
// rebuilt from another file of the transfer where it can be.
parts::PartHeader read_first_header(DecodeRun& run, int index, platform::LineReader stream) {
  PartSequence& sequence = run.parts_of(index);
  std::optional<parts::PartHeader> header = sequence.read_first_header(std::move(stream));
  // Its file holds a recovery file: the part may lie under that file's name, the two swapped.
  if (!header && !sequence.first_part_readable() && index == PRIMARY) {
    if (const std::optional<std::string> path = run.catalog.swapped_file(run.primary_name())) {
      if (auto swapped = platform::LineReader::open(*path, run.job.buffer_size)) {
        header = sequence.read_first_header(std::move(*swapped));
      }
      // A first part of another data file than the transfer's other files give is no part of it
      // (a recovery file's name may hold any file's part).
      const auto others = run.catalog.other_files_header(run.primary_name());
      if (header && others && !same_data_file(*header, others->second)) header.reset();
    }
  }
  if (!header && index == PRIMARY) {
    header = run.catalog.rebuild_first_header(run.primary_name(), false);
  }
  if (!header) {
    run.listeners.messages.no_header_anywhere(index == PRIMARY ? run.primary_name()
                                                               : run.secondary_name());
  }
  return *header;
}

void compare_sources(DecodeRun& run, const parts::PartHeader& primary,
                     const parts::PartHeader& secondary) {
  if (primary.file_name != secondary.file_name) {
    run.listeners.messages.files_differ(run.primary_name(), run.secondary_name(), primary.file_name,
                                        secondary.file_name);
  }
  if (primary.file_stamp != secondary.file_stamp) {
    run.listeners.messages.dates_differ(run.primary_name(), run.secondary_name(),
                                        primary.file_name);
  }
}

// Reads the first headers, the secondary's first, and sets what the parts of each source must
// agree with: the primary's first part gives its data file and lines per part, the secondary's
// parts must name the same data file and take their lines per part from the first of them that
// is taken. A first correction part of another size is passed over like any later part of
// another version; the primary's first header is taken last, so its shared fields are in force.
void read_first_headers(DecodeRun& run, FirstParts first_parts) {
  std::optional<parts::PartHeader> correction;
  if (run.two_sources) {
    correction = read_first_header(run, SECONDARY, std::move(*first_parts.secondary));
    // The header fields that do not parse keep the values last read: a primary's size field
    // that does not parse is the secondary's, not none (an empty file, said restored).
    run.shared.file_size = correction->file_size;
    run.shared.lines_per_part = correction->lines_per_part;
  }
  const parts::PartHeader first =
      first_parts.primary ? read_first_header(run, PRIMARY, std::move(*first_parts.primary))
                          : *first_parts.primary_rebuilt;
  PartSequence& primary = run.parts_of(PRIMARY);
  primary.version() = {first.file_name, first.file_stamp, first.file_size, first.lines_per_part};
  NextPart secondary_start = NextPart::NONE_LEFT;
  if (correction) {
    compare_sources(run, first, *correction);
    PartSequence& secondary = run.parts_of(SECONDARY);
    secondary.version() = {first.file_name, first.file_stamp, first.file_size, std::nullopt};
    secondary_start = belongs_to(secondary.version(), *correction)
                          ? secondary.take_first(*correction)
                          : secondary.pass_over_first();
  }
  // A first part that is missing, or holds a recovery file, gives none of its lines.
  const NextPart primary_start =
      primary.first_part_readable() ? primary.take_first(first) : primary.take_missing_first(first);
  run.sources[PRIMARY].sequencer.start(primary_start);
  run.sources[SECONDARY].sequencer.start(secondary_start);
}

// The merged header: the primary's data file fields, one part of 8160 lines from the smaller
// first line of the two sources. Built whatever part the primary's first file says it is.
void build_merge_header(DecodeRun& run) {
  const parts::PartHeader& primary = run.parts_of(PRIMARY).header();
  const PartSequence& secondary = run.parts_of(SECONDARY);
  std::int64_t base = primary.first_line;
  if (run.two_sources && secondary.header_taken()) {
    base = std::min<std::int64_t>(base, secondary.header().first_line);
  }
  run.merge.base = std::max<std::int64_t>(base, 0);

  parts::PartHeader merged;
  merged.file_name = primary.file_name;
  merged.file_stamp = primary.file_stamp;
  merged.file_size = run.shared.file_size;
  merged.part_number = 1;
  merged.part_count = 1;
  merged.lines_per_part = MERGE_LINES_PER_PART;
  merged.first_line = static_cast<std::int32_t>(run.merge.base);
  merged.creation_stamp = primary.creation_stamp;
  merged.tag = parts::MERGE_TAG;
  parts::build_header_line(merged, run.merge.line);
}

// The names the run writes, the file's size and its lines, all checked before anything is
// written: a header arrives through the channel, so its name must be a plain one.
void settle_output(DecodeRun& run) {
  ConsoleMessages& messages = run.listeners.messages;
  run.names = {run.parts_of(PRIMARY).header().file_name, parts::merge_file_name(run.job.base_name),
               parts::request_file_name(run.job.base_name)};
  if (const auto fault =
          parts::data_name_fault(run.names.data, run.job.base_name, repair::TABLE_FILE_NAME)) {
    messages.refuse("Data file name", run.names.data, *fault);
  }
  if (!parts::is_plain_name(run.names.request)) messages.refuse("File", run.names.request);
  if (run.job.merge && !parts::is_plain_name(run.names.merge)) {
    messages.refuse("File", run.names.merge);
  }
  const std::int64_t size = run.shared.file_size;
  if (size < 0) messages.invalid_file_size(size, run.primary_name());
  run.shape = FileShape::of_size(static_cast<std::int32_t>(size));
  if (run.job.merge && run.shape.last_line - run.merge.base >= MERGE_LINE_LIMIT) {
    messages.too_many_lines_to_merge(run.names.data, MERGE_LINE_LIMIT);
  }
  // A first part cannot begin after the file's last line; a merge base there would not fit the
  // merged header's seven digits either.
  if (run.job.merge && run.merge.base > std::max<std::int64_t>(run.shape.last_line, 0)) {
    messages.merge_base_beyond_end(run.merge.base, run.primary_name(), run.names.data);
  }
  run.listeners.events.last_line_known(run.shape.last_line);
  // A merge leaves the recovery files for the decode of the merge file. A recovery file found
  // under the first part's name is read as one (the catalog finds it there for its own name), as
  // is one under a name of its own that begins with the base name, found by its header.
  run.holding =
      !run.job.merge && run.shape.last_line >= 0 &&
      (recovery_files_beside(run.job.names, run.job.base_name) ||
       run.catalog.recovery_file_under_part_name() ||
       run.catalog.recovery_file_by_header(run.job.base_name, run.parts_of(PRIMARY).version()));
}

void open_output(DecodeRun& run) {
  // What killed runs of this job left here goes first.
  platform::remove_leftovers(run.job.names, run.job.base_name + ".");
  platform::remove_leftovers(run.job.names, run.names.data);
  const OutputSetting setting{run.console,
                              run.listeners.messages,
                              run.job.merge ? run.names.merge : run.names.data,
                              run.shape,
                              run.parts_of(PRIMARY).header().file_stamp,
                              run.job.buffer_size};
  if (run.job.merge) {
    run.output = create_merge_file(
        setting, {run.merge.line, run.merge.base, &run.parts_of(PRIMARY),
                  run.two_sources ? &run.parts_of(SECONDARY) : nullptr, run.secondary_name()});
  } else if (run.holding) {
    run.output = create_held_file(setting, run.job.base_name);
  } else {
    run.output = create_restored_file(setting);
  }
}

void record_gap(DecodeRun& run, std::int64_t first, std::int64_t last) {
  GapList& gaps = run.progress.gaps;
  // A source cannot deliver lines past the file's end; a header that says otherwise would
  // make the gap run past it.
  gaps.append({static_cast<std::int32_t>(first),
               static_cast<std::int32_t>(std::min(last, run.shape.last_line))});
  run.listeners.events.gap_count_changed(gaps.shown_count());
  run.progress.gaps_found = true;
  run.output->gap_recorded();
}

// The wanted line stands in the current slot of source `index`.
void take_line(DecodeRun& run, int index) {
  const std::int64_t line = run.progress.wanted;
  const std::uint8_t* payload = run.sources[index].line().buffer.data() + codec::PAYLOAD_COLUMN;
  // A line the output cannot hold stays missing and is asked for again.
  if (!run.output->take(line, payload)) record_gap(run, line, line);
  run.listeners.events.line_taken(static_cast<SourceId>(index), line);
}

// Takes the lines of the data file in order, each from the source asked first or else the other;
// a line that neither has is a gap, which ends before the nearest line one of them has.
void read_lines(DecodeRun& run) {
  Progress& progress = run.progress;
  repair::Counters& counters = run.repairs.counters;
  auto active = [&run](int index) { return run.sources[index].active(); };
  while (progress.wanted <= run.shape.last_line && (active(PRIMARY) || active(SECONDARY))) {
    const int current = progress.current;
    const int other = current ^ 1;
    const std::int64_t delivered = run.sources[current].deliver(progress.wanted, counters);
    if (delivered == progress.wanted) {
      take_line(run, current);
      ++progress.wanted;
      continue;
    }
    std::int64_t other_delivered = -1;
    if (active(other)) {
      other_delivered = run.sources[other].deliver(progress.wanted, counters);
      if (other_delivered == progress.wanted) {
        progress.current = other;
        continue;
      }
    }
    std::int64_t next;
    if (active(current) && active(other)) {
      if (delivered > other_delivered) progress.current = other;
      next = progress.current == current ? delivered : other_delivered;
    } else if (active(current) || active(other)) {
      progress.current = active(current) ? current : other;
      next = progress.current == current ? delivered : other_delivered;
    } else {
      record_gap(run, progress.wanted, run.shape.last_line);
      break;
    }
    record_gap(run, progress.wanted, next - 1);
    progress.wanted = next;
  }
}

// Not one line could be taken: the whole file is asked for.
void ask_for_everything(DecodeRun& run) {
  GapList& gaps = run.progress.gaps;
  gaps.append({0, static_cast<std::int32_t>(run.shape.last_line)});
  run.listeners.events.gap_count_changed(gaps.shown_count());
  run.progress.gaps_found = true;
  run.listeners.messages.nothing_decoded();
}

// Writes the request file for the lines still missing. Usable recovery files cut the request down
// to what they still need. More gaps than a request holds are joined into as many ranges as it
// does, and so ask again for some lines that arrived.
ExitCode ask_for_missing_lines(DecodeRun& run, const std::optional<RecoveryReport>& recovery,
                               std::span<const int> lost_before) {
  ConsoleMessages& messages = run.listeners.messages;
  if (recovery) messages.recovery_figures(*recovery);
  const std::span<const Gap> gaps = run.progress.gaps.gaps();
  std::vector<Gap> asked;
  std::optional<std::int64_t> recovery_lines;
  if (recovery && recovery->usable) {
    asked = recovery->request;
    recovery_lines = lines_in(asked);
  } else {
    asked = within_ranges(gaps, MAX_GAPS);
    if (asked.size() < gaps.size()) messages.gaps_joined(gaps.size(), asked.size());
  }
  if (run.output->restores_data_file()) {
    // The parts that lost lines, and of those the ones of which nothing arrived: they may be
    // fetched from the mailbox again.
    const PartsMissing missing =
        parts_missing(gaps, run.shared.lines_per_part, run.shape.last_line);
    std::vector<int> lost;
    std::set_intersection(lost_before.begin(), lost_before.end(), missing.touched.begin(),
                          missing.touched.end(), std::back_inserter(lost));
    messages.lines_missing(run.names.data, lines_in(gaps), run.job.base_name, missing.touched,
                           lost);
  }
  const parts::PartHeader& primary = run.parts_of(PRIMARY).header();
  RequestFile request;
  request.request_name = run.names.request;
  request.data_name = run.names.data;
  request.file_stamp = primary.file_stamp;
  request.creation_stamp = primary.creation_stamp;
  request.file_size = run.shape.size;
  request.lines_per_part = run.shared.lines_per_part;
  request.last_line = run.shape.last_line;
  request.buffer_size = run.job.buffer_size;
  write_request_file(request, asked, run.console);
  messages.request_written(asked.size(), run.names.request, recovery_lines);
  run.output->abandon();
  return ExitCode::FAILED;
}

ExitCode finish(DecodeRun& run) {
  const bool nothing_taken = run.progress.wanted == 0 && run.shape.last_line >= 0;
  if (nothing_taken) ask_for_everything(run);
  // The panel counts the gaps as the sources left them, before any was filled.
  const std::uint16_t gap_count = run.progress.gaps.shown_count();
  // The parts of which no line arrived, before the recovery files fill any.
  const std::vector<int> lost =
      parts_missing(run.progress.gaps.gaps(), run.shared.lines_per_part, run.shape.last_line).whole;
  // A run that took no line has nothing for the recovery files to complete.
  std::optional<RecoveryReport> recovery;
  if (!nothing_taken) {
    recovery = run.output->fill_from_recovery(run.context(), run.parts_of(PRIMARY).version(),
                                              run.progress.gaps);
  }
  if (recovery) run.progress.gaps_found = !run.progress.gaps.entries.empty();
  if (run.listeners.panel) {
    const repair::Counters& counters = run.repairs.counters;
    run.listeners.panel->show_final(counters, gap_count, errors_total(counters, gap_count));
  }
  const std::int64_t unchecked = run.sources[PRIMARY].sequencer.unchecked_taken() +
                                 run.sources[SECONDARY].sequencer.unchecked_taken();
  if (unchecked > 0) run.listeners.messages.unchecked_lines_taken(unchecked);
  run.output->end_of_lines(run.progress.wanted);
  if (run.progress.gaps_found) return ask_for_missing_lines(run, recovery, lost);
  const ExitCode code = run.output->install(recovery);
  if (code == ExitCode::SUCCESS) run.listeners.messages.no_errors();
  return code;
}

// The console's output held while it lives, or until released.
class HeldOutput {
 public:
  HeldOutput(platform::Console& console, bool hold) : console_(hold ? &console : nullptr) {
    if (console_ != nullptr) console_->hold_output();
  }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  ~HeldOutput() { release(); }
  // Writes what was held after what `first` writes.
  void release(const std::function<void()>& first = {}) {
    if (console_ != nullptr) console_->release_output(first);
    console_ = nullptr;
  }

 private:
  platform::Console* console_;
};

}  // namespace

ExitCode decode_run(DecodeJob& job, platform::Console& console) {
  // A near miss of the base name ("holiday" for HOLIDAY_.L01, ...) reads the sequence it misses
  // by that sequence's own base, and so finds its recovery and correction files and names its
  // request file as the sender's files are named.
  std::optional<std::string> asked_base;
  if (!job.correction_named && job.saved_part.empty()) {
    if (std::optional<std::string> base =
            near_miss_base(job.names, job.base_name, job.buffer_size)) {
      asked_base = std::exchange(job.base_name, *base);
      job.names = platform::DirectoryIndex(job.names.directory(),
                                           {*base, "." + *base + ".", repair::TABLE_FILE_NAME});
    }
  }
  // One record for the whole run; its size (two sources with their line slots) keeps it off
  // the stack.
  auto run = std::make_unique<DecodeRun>(job, console);
  // What is said of the first parts waits for the panel's fixed rows, and then follows them.
  HeldOutput held(console, run->listeners.panel.has_value());
  if (asked_base) {
    run->listeners.messages.sequence_taken(
        parts::part_file_name(*asked_base, parts::ENCODED_LETTER, 1), run->primary_name());
  }
  FirstParts first_parts = open_first_parts(*run);
  run->two_sources = first_parts.secondary.has_value();
  held.release([&run] {
    if (!run->listeners.panel) return;
    const std::string secondary = run->secondary_name();
    run->listeners.panel->print_panel(
        run->primary_name(),
        run->two_sources ? std::optional<std::string_view>(secondary) : std::nullopt);
  });
  read_first_headers(*run, std::move(first_parts));
  if (job.merge) build_merge_header(*run);
  settle_output(*run);
  open_output(*run);
  read_lines(*run);
  return finish(*run);
}

}  // namespace korvex::decoder
