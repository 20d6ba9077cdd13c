// Reading one source: raw lines classified by length, repaired, decoded and put in line order,
// across the part files of the sequence. One line of look-ahead, no seeking back.
#include "decoder/source_reader.h"

#include <algorithm>
#include <utility>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "parts/file_names.h"
#include "parts/job_files.h"
#include "platform/paths.h"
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

}  // namespace

int HeaderRepair::repair(std::uint8_t* line, int length) {
  if (length == codec::MISSING_LINE_LENGTH) {
    if (repair::insert_missing_byte(line, repairs_.counters) ==
        repair::MissingByteRepair::INSERTED) {
      return codec::LINE_LENGTH;
    }
  } else if (length == codec::EXTRA_LINE_LENGTH) {
    if (repair::remove_extra_byte(line, repairs_.counters) != repair::ExtraByteRepair::NO_MATCH) {
      return codec::LINE_LENGTH;
    }
  } else if (length == codec::LINE_LENGTH) {
    repair::correct_bit_error(line, repairs_);  // a line that matches its check stays as it is
  }
  return length;
}

void start_source(SourceState& source, platform::LineReader stream, std::string name) {
  source.stream.emplace(std::move(stream));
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

bool open_next_part(ReaderRun& run, SourceState& source, int index) {
  source.stream.reset();
  int number = parts::part_number_of(source.name);
  // Until a part of the source has been taken, its number of parts is not known.
  const int part_count = source.header_taken ? source.header.part_count : LAST_PART_NUMBER;
  // A part file that does not exist is skipped without a message.
  while (number < part_count && number < LAST_PART_NUMBER) {
    source.name = parts::next_part_name(source.name);
    number = parts::part_number_of(source.name);
    const std::optional<std::string> found = run.names.find(source.name);
    if (!found) continue;
    std::optional<platform::LineReader> stream =
        platform::LineReader::open(*found, run.buffer_size);
    if (!stream) {
      // A device or FIFO under a part's name could be read forever: its lines count as lost.
      if (platform::is_special_file(*found)) parts::report_special_file(run.console, source.name);
      continue;
    }
    source.stream = std::move(stream);
    parts::PartHeader header;
    // Without a header the part is read on with the previous part's fields in force.
    if (find_part_header(run, source, header)) {
      if (!belongs_to(source.version, header)) {
        // Its lines are missing from the source, as if the part had not arrived.
        report_other_version(run, source);
        source.stream.reset();
        continue;
      }
      take_header(run, source, header);
    }
    if (run.panel != nullptr) run.panel->show_name(index, source.name);
    return true;
  }
  source.active = false;
  return false;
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

    // Step 8: end of the part file; go on in the next one, if any.
    if (part_ended) open_next_part(run, s, index);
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
