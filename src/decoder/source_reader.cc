// Reading one source: raw lines classified by length, repaired, decoded and put in line order,
// across the part files of the sequence. One line of look-ahead, no seeking back.
#include "decoder/source_reader.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "mailpath/mail_names.h"
#include "parts/file_names.h"
#include "parts/job_files.h"
#include "platform/paths.h"
#include "recovery/manifest.h"
#include "repair/extra_byte.h"
#include "repair/missing_byte.h"

namespace korvex::decoder {

namespace {

using repair::Counter;

inline constexpr int LAST_PART_NUMBER = 0xFF;  // part numbers are two hexadecimal digits

// A line two characters longer than a line is taken as read, like one without check characters.
constexpr int TWO_EXTRA_LINE_LENGTH = codec::LINE_LENGTH + 2;
// The lengths that classify_line can use lie from the short line to this one; out of sequence
// the reader passes over lines of any other length before they reach it.
static_assert(codec::SHORT_LINE_LENGTH < codec::MISSING_LINE_LENGTH &&
              codec::EXTRA_LINE_LENGTH < TWO_EXTRA_LINE_LENGTH);

enum class LineUse {
  CHECKED,    // 80 characters as read: its check characters can still correct a bit error
  AS_IS,      // repaired from 79 or 81 characters, or 77 or 82 long: used without verification
  CORRUPTED,  // no repair explains its length
};

// Decides by its length what a raw line is good for, repairing a lost or an extra character.
LineUse classify_line(std::uint8_t* line, int length, repair::Counters& counters) {
  switch (length) {
    case codec::LINE_LENGTH:
      return LineUse::CHECKED;
    case codec::MISSING_LINE_LENGTH:
      return repair::insert_missing_byte(line, counters) == repair::MissingByteRepair::INSERTED
                 ? LineUse::AS_IS
                 : LineUse::CORRUPTED;
    case codec::EXTRA_LINE_LENGTH:
      return repair::remove_extra_byte(line, counters) != repair::ExtraByteRepair::NO_MATCH
                 ? LineUse::AS_IS
                 : LineUse::CORRUPTED;
    case codec::SHORT_LINE_LENGTH:
    case TWO_EXTRA_LINE_LENGTH:
      return LineUse::AS_IS;
    default:
      return LineUse::CORRUPTED;
  }
}

// The line number of a decoded data line: its part's first line plus its sequence value.
std::int64_t line_number_of(const SourceState& source, std::uint8_t* line) {
  const std::uint16_t sequence = codec::decode_line(codec::LineMode::DATA, line);
  return std::int64_t{source.header.first_line} + sequence;
}

void copy_line(const LineBuffer& from, LineSlot& to) {
  std::copy_n(from.begin(), codec::LINE_LENGTH, to.buffer.begin());
}

// A candidate header line repaired as a data line is, counting through `repairs`.
int repair_candidate(std::uint8_t* line, int length, repair::RepairContext& repairs) {
  if (length == codec::MISSING_LINE_LENGTH) {
    if (repair::insert_missing_byte(line, repairs.counters) ==
        repair::MissingByteRepair::INSERTED) {
      return codec::LINE_LENGTH;
    }
  } else if (length == codec::EXTRA_LINE_LENGTH) {
    if (repair::remove_extra_byte(line, repairs.counters) != repair::ExtraByteRepair::NO_MATCH) {
      return codec::LINE_LENGTH;
    }
  } else if (length == codec::LINE_LENGTH) {
    repair::correct_bit_error(line, repairs);  // a line that matches its check stays as it is
  }
  return length;
}

// The name of part `number` of the sequence that `name` belongs to ("R.L01", 2 -> "R.L02").
std::string part_name_numbered(const std::string& name, int number) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 >= name.size()) return name;
  return parts::part_file_name(name.substr(0, dot), name[dot + 1], number);
}

// The letter of the sequence that the part name `name` belongs to ("R.C02": 'C'); 0 for none.
char letter_of_sequence(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot + 1 < name.size() ? name[dot + 1] : 0;
}

// The tag of the parts of a sequence, by its letter.
std::string_view tag_of_sequence(const std::string& name) {
  const char letter = letter_of_sequence(name);
  if (letter == parts::CORRECTION_LETTER) return "COR";
  if (letter == parts::RECOVERY_LETTER) return recovery::RECOVERY_TAG;
  return "ORG";
}

// The part file a source has just opened, in the panel: the recovery source has no row of its
// own there.
void show_part_name(ReaderRun& run, int index, const std::string& name) {
  if (run.panel != nullptr && index < SOURCE_COUNT) run.panel->show_name(index, name);
}

// A manifest line of a recovery file, taken into `manifest`: a text line with the sequence value
// of the parameters or the digest whose text is exactly what the encoder writes. Any other line
// (a damaged manifest line too) is left to be read as a recovery line: decoding it as a text
// line wrote nothing.
bool take_manifest_line(ReceivedManifest& manifest, std::uint8_t* line) {
  const std::uint16_t sequence = codec::decode_line(codec::LineMode::TEXT, line);
  if (sequence != recovery::PARAMETERS_SEQUENCE && sequence != recovery::DIGEST_SEQUENCE) {
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(line + codec::PAYLOAD_COLUMN),
                              codec::PAYLOAD_BYTES);
  if (sequence == recovery::PARAMETERS_SEQUENCE) {
    const auto parameters = recovery::parse_parameters_text(text, manifest.file_size);
    if (!parameters) return false;
    if (manifest.parameters && *manifest.parameters != *parameters) {
      manifest.parameters_differ = true;
    }
    manifest.parameters = parameters;
  } else {
    const auto digest = recovery::parse_digest_text(text);
    if (!digest) return false;
    std::vector<recovery::FileDigest>& digests = manifest.digests;
    if (std::find(digests.begin(), digests.end(), *digest) == digests.end() &&
        digests.size() < ReceivedManifest::MAX_DIGESTS) {
      digests.push_back(*digest);
    }
  }
  return true;
}

// A repair whose findings are never counted: for a look at the header of a file that is opened
// again, and searched with the counted repairs, when it is taken.
class UncountedRepair final : public parts::LineRepair {
 public:
  explicit UncountedRepair(HeaderRepair& repair) : repair_(repair) {}
  int repair(std::uint8_t* line, int length) override { return repair_.repair_held(line, length); }
  int repair_held(std::uint8_t* line, int length) override {
    return repair_.repair_held(line, length);
  }
  void count_held() override {}

 private:
  HeaderRepair& repair_;
};

// A file name with the numbers of its part extensions masked, in upper case: "report.l02.txt"
// and "report.l03.txt" are both "REPORT.L##.TXT".
std::string name_form(std::string_view file) {
  std::string form = platform::to_upper_ascii(std::string(file));
  for (std::size_t at = 0; at + 3 < form.size(); ++at) {
    if (form[at] == '.' && (form[at + 1] == 'L' || form[at + 1] == 'C' || form[at + 1] == 'R') &&
        std::isxdigit(static_cast<unsigned char>(form[at + 2])) &&
        std::isxdigit(static_cast<unsigned char>(form[at + 3]))) {
      form[at + 2] = form[at + 3] = '#';
    }
  }
  return form;
}

// The part file under the name `path` when the part is not read from a file of its own name.
// Said once for every form of name in turn, so that 200 parts saved as "report.lNN.txt" take
// one line below the panel, not 200.
void say_other_name(ReaderRun& run, SourceState& source, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  if (platform::equals_ignoring_case(file, source.name)) return;
  std::string form = name_form(file);
  if (form == source.name_form_said) return;
  run.console.print("'%s'  read from  '%s'.\n", source.name.c_str(),
                    platform::shown_name(file).c_str());
  source.name_form_said = std::move(form);
}

// Whether the directory entry `name` may hold a part of the sequence `base` under a name of its
// own: not a hidden file, nor a part's name as mail clients give it (looked up by name already).
bool may_hold_part(const std::string& name, const std::string& base) {
  return !name.empty() && name[0] != '.' && !mailpath::is_mail_name_of_any_part(name, base);
}

// The first header of the regular file at `path` as its mail path is undone, when it has one.
std::optional<parts::PartHeader> first_header_of(const std::string& path, std::size_t buffer_size,
                                                 mailpath::PathUndoer& paths,
                                                 parts::LineRepair* repair) {
  if (!platform::is_regular_file(path)) return std::nullopt;
  const std::optional<std::int64_t> size = platform::file_size(path);
  if (!size || *size > mailpath::MAX_UNDONE_BYTES) return std::nullopt;
  std::optional<platform::LineReader> reader = platform::LineReader::open(path, buffer_size);
  if (!reader) return std::nullopt;
  paths.open(*reader);
  parts::PartHeader found;
  if (!parts::search_header(*reader, found, repair)) return std::nullopt;
  return found;
}

// Part `number` of the source found by the header of a file whose name begins with the base
// name but is no part's name (those were looked up by name already) nor the data file's.
std::optional<std::string> find_part_by_header(ReaderRun& run, const SourceState& source,
                                               int number) {
  if (!source.header_taken) return std::nullopt;  // no version to compare with
  const std::size_t dot = source.name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  if (!run.headed_files) {
    // Both sources of a run share their base name and data file, or the run has ended.
    const std::string base = source.name.substr(0, dot);
    run.headed_files.emplace();
    HeaderRepair counted(run.repairs);
    UncountedRepair repair(counted);
    for (const std::string& name : run.names.names_beginning(base)) {
      if (!may_hold_part(name, base) ||
          platform::equals_ignoring_case(name, source.version.file_name)) {
        continue;
      }
      std::string path = platform::path_in(run.names.directory(), name);
      if (auto header = first_header_of(path, run.buffer_size, run.paths, &repair)) {
        run.headed_files->emplace_back(std::move(path), *header);
      }
    }
  }
  for (const auto& [path, header] : *run.headed_files) {
    if (header.part_number == number && header.tag == tag_of_sequence(source.name) &&
        belongs_to(source.version, header)) {
      return path;
    }
  }
  return std::nullopt;
}

// Opens part `number` where it was seen in the file of an earlier part, if it was: the file's
// mail path undone again (as it was before), the reader set to the part's header line.
bool open_part_ahead(ReaderRun& run, SourceState& source, int index, int number) {
  auto& ahead = run.parts_ahead[static_cast<std::size_t>(index)];
  const auto place = ahead.find(number);
  if (place == ahead.end()) return false;
  const auto [path, offset] = place->second;
  ahead.erase(place);
  std::optional<platform::LineReader> stream = platform::LineReader::open(path, run.buffer_size);
  if (!stream) return false;
  source.stream = std::move(stream);
  open_mail_path(run, source);
  return source.stream->seek(offset);
}

enum class PartFile {
  NONE,           // no file of the part, or none whose lines can be placed
  OTHER_VERSION,  // only files of the part of another version
  TAKEN,          // the source reads the part, its header taken
};

// A part whose header did not arrive is read on from where its number puts it: the parts of an
// encoded sequence and of recovery files begin at (number - 1) times their lines per part. The
// header fields of the part before would number its lines as that part's, and so fill the lines
// that part lost with other lines. A correction part can begin at any line, so without its header
// none of its lines can be placed; false.
bool place_headerless_part(SourceState& source) {
  const char letter = letter_of_sequence(source.name);
  if (letter == 0 || letter == parts::CORRECTION_LETTER) return false;
  const int number = parts::part_number_of(source.name);
  if (number > 1 && !source.version.lines_per_part) return false;
  source.header.part_number = static_cast<std::uint16_t>(number);
  source.header.first_line = number > 1 ? (number - 1) * *source.version.lines_per_part : 0;
  return true;
}

// Searches the header of the part file that the source has just opened and takes it. Nothing is
// taken from a part of another version, nor from a correction part without a header.
PartFile take_part_header(ReaderRun& run, SourceState& source) {
  parts::PartHeader header;
  if (!find_part_header(run, source, header)) {
    report_path_fault(run, source);
    return place_headerless_part(source) ? PartFile::TAKEN : PartFile::NONE;
  }
  if (!belongs_to(source.version, header)) return PartFile::OTHER_VERSION;
  take_header(run, source, header);
  return PartFile::TAKEN;
}

// Opens the file of part `number` of the source and takes its header: the file under the part's
// own name, else, and where that one holds the part of another version, each file under a name
// that mail clients give it and the file found by its header, in turn, until one holds the part
// of the source's version: a part saved as "REPORT (1).L02" beside an older "REPORT.L02". A file
// under the part's own name that cannot be opened loses the part; a device or FIFO could be read
// forever and is named.
PartFile open_part_file(ReaderRun& run, SourceState& source, int number) {
  bool other_version = false;
  auto take = [&](platform::LineReader stream) {
    source.stream = std::move(stream);
    open_mail_path(run, source);
    const PartFile taken = take_part_header(run, source);
    if (taken == PartFile::TAKEN) return true;
    source.stream.reset();
    if (taken == PartFile::OTHER_VERSION) other_version = true;
    return false;
  };
  if (const std::optional<std::string> own = run.names.find(source.name)) {
    std::optional<platform::LineReader> stream = platform::LineReader::open(*own, run.buffer_size);
    if (!stream) {
      if (platform::is_special_file(*own)) parts::report_special_file(run.console, source.name);
      return PartFile::NONE;
    }
    if (take(std::move(*stream))) return PartFile::TAKEN;
  }
  for (const std::string& path : mailpath::find_mail_names(run.names, source.name)) {
    std::optional<platform::LineReader> stream = platform::LineReader::open(path, run.buffer_size);
    if (stream && take(std::move(*stream))) return PartFile::TAKEN;
  }
  if (const std::optional<std::string> found = find_part_by_header(run, source, number)) {
    std::optional<platform::LineReader> stream =
        platform::LineReader::open(*found, run.buffer_size);
    if (stream && take(std::move(*stream))) return PartFile::TAKEN;
  }
  return other_version ? PartFile::OTHER_VERSION : PartFile::NONE;
}

}  // namespace

HeaderRepair::HeaderRepair(repair::RepairContext& repairs)
    : repairs_(repairs),
      held_{held_counters_, repairs.table, repairs.find_file, repairs.table_directory,
            repairs.messages} {}

int HeaderRepair::repair(std::uint8_t* line, int length) {
  return repair_candidate(line, length, repairs_);
}

int HeaderRepair::repair_held(std::uint8_t* line, int length) {
  held_counters_.values = {};
  return repair_candidate(line, length, held_);
}

void HeaderRepair::count_held() {
  for (int c = 0; c < repair::COUNTER_COUNT; ++c) {
    for (std::uint16_t k = 0; k < held_counters_.values[c]; ++k) {
      bump_counter(repairs_.counters, static_cast<Counter>(c));
    }
  }
  held_counters_.values = {};
}

void start_source(SourceState& source, std::optional<platform::LineReader> stream,
                  std::string name) {
  source.stream = std::move(stream);
  source.name = std::move(name);
  for (LineSlot& slot : source.slots) slot.line_number = -1;
  source.current = 0;
  source.active = true;
  source.hold_slot = true;
  source.read_ahead = false;
  source.in_sequence = false;
}

bool find_part_header(ReaderRun& run, SourceState& source, parts::PartHeader& header) {
  header = source.header;
  header.file_size = run.shared.file_size;
  header.lines_per_part = run.shared.lines_per_part;
  HeaderRepair repair(run.repairs);
  return parts::find_header(*source.stream, source.name, header, run.console, &repair);
}

bool belongs_to(const PartVersion& version, const parts::PartHeader& header) {
  return header.file_name == version.file_name && header.file_stamp == version.file_stamp &&
         header.file_size == version.file_size &&
         (!version.lines_per_part || header.lines_per_part == *version.lines_per_part);
}

void take_header(ReaderRun& run, SourceState& source, const parts::PartHeader& header) {
  source.header = header;
  source.header_taken = true;
  run.shared.file_size = header.file_size;
  run.shared.lines_per_part = header.lines_per_part;
  if (!source.version.lines_per_part) source.version.lines_per_part = header.lines_per_part;
  // The first part of a sequence is present: its first line needs no second one to confirm it.
  if (header.part_number == 1) source.in_sequence = true;
}

void report_other_version(ReaderRun& run, const SourceState& source) {
  run.console.print_error("'%s'  belongs to another version of  '%s' \a \n", source.name.c_str(),
                          source.version.file_name.c_str());
}

void open_mail_path(ReaderRun& run, SourceState& source) {
  say_other_name(run, source, source.stream->path());
  const mailpath::PathOutcome outcome = run.paths.open(*source.stream, &source.mail_path);
  source.mail_path = outcome.path;
  source.path_fault = outcome.fault;
  // Said for the first part it applies to, and again for a part that went another way.
  if (outcome.path.any() && source.path_said != outcome.path) {
    run.console.print("'%s':  %s.\n", source.name.c_str(),
                      mailpath::describe_undone(outcome.path).c_str());
  }
  source.path_said = outcome.path;
}

void report_path_fault(ReaderRun& run, const SourceState& source) {
  if (source.path_fault == mailpath::PathFault::NONE) return;
  const std::string_view cause = mailpath::describe_fault(source.path_fault);
  run.console.print_error("'%s':  %.*s. \a \n", source.name.c_str(), static_cast<int>(cause.size()),
                          cause.data());
}

bool open_next_part(ReaderRun& run, SourceState& source, int index) {
  source.stream.reset();
  int number = parts::part_number_of(source.name);
  // Until a part of the source has been taken, its number of parts is not known.
  const int part_count = source.header_taken ? source.header.part_count : LAST_PART_NUMBER;
  // A part file that does not exist is skipped without a message.
  while (number < part_count && number < LAST_PART_NUMBER) {
    source.name = parts::next_part_name(source.name);
    number = parts::part_number_of(source.name);
    const PartFile opened = open_part_ahead(run, source, index, number)
                                ? take_part_header(run, source)
                                : open_part_file(run, source, number);
    if (opened == PartFile::NONE) continue;
    if (opened == PartFile::OTHER_VERSION) {
      // Its lines are missing from the source, as if the part had not arrived.
      report_other_version(run, source);
      source.stream.reset();
      continue;
    }
    show_part_name(run, index, source.name);
    return true;
  }
  source.active = false;
  return false;
}

std::optional<std::string> find_first_part(platform::DirectoryIndex& names, const std::string& name,
                                           std::size_t buffer_size, bool by_header) {
  if (auto found = names.find(name)) return found;
  if (auto found = mailpath::find_mail_name(names, name)) return found;
  const std::size_t dot = name.rfind('.');
  if (!by_header || dot == std::string::npos) return std::nullopt;
  const std::string base = name.substr(0, dot);
  mailpath::PathUndoer paths;
  for (const std::string& file : names.names_beginning(base)) {
    if (!may_hold_part(file, base)) continue;
    std::string path = platform::path_in(names.directory(), file);
    const auto header = first_header_of(path, buffer_size, paths, nullptr);
    if (header && header->part_number == 1 && header->tag == tag_of_sequence(name)) return path;
  }
  return std::nullopt;
}

bool continue_in_file(ReaderRun& run, SourceState& source, int index) {
  if (!source.stream || !source.header_taken) return false;
  const int current = source.header.part_number;
  const std::string tag = source.header.tag;
  // The part right after it is read on from here. A later part is only marked: the source reads
  // on and never back, so taking it would pass over the parts between, which may come further
  // on in this file (parts saved in the order they arrived) or in files of their own. It is
  // opened here again in its turn.
  const std::string path = source.stream->path();
  auto accept = [&](const parts::PartHeader& header, std::int64_t offset) {
    if (header.part_number <= current || header.tag != tag || !belongs_to(source.version, header)) {
      return false;
    }
    if (header.part_number == current + 1) return true;
    run.parts_ahead[static_cast<std::size_t>(index)].emplace(header.part_number,
                                                             std::pair(path, offset));
    return false;
  };
  HeaderRepair repair(run.repairs);
  parts::PartHeader header = source.header;
  header.file_size = run.shared.file_size;
  header.lines_per_part = run.shared.lines_per_part;
  if (!parts::find_next_header(*source.stream, header, repair, accept)) return false;
  source.name = part_name_numbered(source.name, header.part_number);
  say_other_name(run, source, source.stream->path());
  take_header(run, source, header);
  show_part_name(run, index, source.name);
  return true;
}

std::int64_t read_source_line(ReaderRun& run, SourceState& s, int index, std::int64_t wanted) {
  repair::Counters& counters = run.repairs.counters;
  // previous: the line in sequence before the newest; newest: the line accepted last.
  std::int64_t previous = s.current_slot().line_number;
  std::int64_t newest = previous;

  // Step 1: a line read ahead in the last call may be the one wanted now.
  if (s.read_ahead) {
    if (previous >= wanted) return previous;
    if (previous == wanted - 1) {
      s.read_ahead = false;
      s.current ^= 1;
      return s.current_slot().line_number;
    }
  }

  for (;;) {
    // Step 2: the sequence has reached the wanted line.
    if (s.in_sequence && newest >= wanted) break;

    // Step 3: choose the slot.
    if (s.hold_slot) {
      if (!s.stream) break;
      s.hold_slot = false;
    } else if (s.in_sequence) {
      previous = newest;
      s.current ^= 1;
    }

    // Step 4: lines in sequence go straight into a slot, doubtful ones into the probe buffer.
    LineSlot& slot = s.current_slot();
    std::uint8_t* line = s.in_sequence ? slot.buffer.data() : run.probe.data();
    int length;
    if (s.in_sequence) {
      length = s.stream->read_line(line, LINE_SLOT_SIZE);
    } else {
      // Out of sequence a corrupted line changes nothing but its counter, and nothing a line is
      // used for looks past its terminator in the probe buffer: the lines whose length no repair
      // can use are passed over without being copied, and counted one by one as before.
      const platform::LineReader::LineRead read = s.stream->read_line_within(
          line, LINE_SLOT_SIZE, codec::SHORT_LINE_LENGTH, TWO_EXTRA_LINE_LENGTH);
      for (std::int64_t k = 0; k < read.passed; ++k) {
        bump_counter(counters, Counter::LINE_CORRUPTIONS);
      }
      length = read.length;
    }
    bool part_ended = length <= 0;
    bool after_trailer = false;
    if (part_ended) {
      s.hold_slot = true;
      s.in_sequence = false;
    } else {
      // Step 5: classify; a trailer is recognised before any correction or decoding.
      const LineUse use = classify_line(line, length, counters);
      if (use == LineUse::CORRUPTED) {
        bump_counter(counters, Counter::LINE_CORRUPTIONS);
        s.in_sequence = false;
        continue;
      }
      if (parts::is_trailer_line(line)) {
        s.hold_slot = true;
        part_ended = true;
        after_trailer = true;
      } else if (s.manifest != nullptr && take_manifest_line(*s.manifest, line)) {
        // No line of the sequence: a slot it was read into is read into again.
        if (s.in_sequence) s.hold_slot = true;
        continue;
      } else if (s.in_sequence) {
        // Step 6: a data line read in sequence.
        if (use == LineUse::CHECKED) repair::correct_bit_error(line, run.repairs);
        newest = line_number_of(s, line);
        if (newest == previous + 1) {
          slot.line_number = newest;
        } else if (newest > previous + 1) {
          // A jump: the line stays in its slot until a second line confirms it.
          s.in_sequence = false;
          slot.line_number = newest;
        } else {
          // A repetition: the next line read overwrites it.
          s.hold_slot = true;
          bump_counter(counters, Counter::LINE_REPETITIONS);
        }
        continue;
      } else {
        // Step 7: a data line read out of sequence, in the probe buffer.
        const std::int64_t candidate = line_number_of(s, line);
        if (candidate == previous + 1) {
          // It continues the interrupted sequence; a line kept after a jump is skipped.
          newest = candidate;
          slot.line_number = candidate;
          s.in_sequence = true;
          bump_counter(counters, Counter::LINES_SKIPPED);
          copy_line(run.probe, slot);
        } else if (candidate == newest + 1) {
          // It confirms the kept line: two consecutive lines begin a new sequence.
          previous = newest;
          newest = candidate;
          s.current ^= 1;
          s.current_slot().line_number = candidate;
          s.in_sequence = true;
          copy_line(run.probe, s.current_slot());
        } else if (candidate <= previous) {
          bump_counter(counters, Counter::LINE_REPETITIONS);
        } else {
          // It becomes the kept line in place of the one kept before.
          newest = candidate;
          s.current ^= 1;
          s.current_slot().line_number = candidate;
          copy_line(run.probe, s.current_slot());
          bump_counter(counters, Counter::LINES_SKIPPED);
        }
        continue;
      }
    }

    // Step 8: end of the part; go on in the next one, if any: after its trailer, the file may
    // hold the next part too.
    if (part_ended && !(after_trailer && continue_in_file(run, s, index))) {
      open_next_part(run, s, index);
    }
  }

  // Step 9: finish.
  if (!s.stream) return -1;
  if (newest > wanted && previous >= wanted) {
    // The wanted line is the one before the newest: deliver it and keep the newest for later.
    s.read_ahead = true;
    s.current ^= 1;
    return previous;
  }
  // newest is the wanted line, or (only when a header put the source in sequence in the middle
  // of a part sequence, with nothing in sequence before) the first line it can deliver.
  s.read_ahead = false;
  return newest;
}

}  // namespace korvex::decoder
