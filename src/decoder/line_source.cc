// Reading the lines of one part file: each raw line classified by its length and repaired, the
// trailer recognised, manifest lines taken, data lines corrected and decoded.
#include "decoder/line_source.h"

#include <utility>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "decoder/received_manifest.h"
#include "repair/extra_byte.h"
#include "repair/missing_byte.h"

namespace korvex::decoder {

namespace {

using repair::Counter;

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

}  // namespace

LineSource::LineSource(platform::LineReader stream, std::int32_t first_line,
                       repair::RepairContext& repairs, ReceivedManifest* manifest)
    : stream_(std::move(stream)), first_line_(first_line), repairs_(repairs), manifest_(manifest) {}

inline int LineSource::read_piece(LineBuffer& line, ReadMode mode) {
  if (mode == ReadMode::IN_SEQUENCE) return stream_.read_line(line.data(), LINE_SLOT_SIZE);
  // Out of sequence a corrupted line changes nothing but its counter, and nothing a line is used
  // for looks past its terminator: the lines whose length no repair can use are passed over
  // without being copied, and counted one by one.
  const platform::LineReader::LineRead read = stream_.read_line_within(
      line.data(), LINE_SLOT_SIZE, codec::SHORT_LINE_LENGTH, TWO_EXTRA_LINE_LENGTH);
  for (std::int64_t k = 0; k < read.passed; ++k) {
    bump_counter(repairs_.counters, Counter::LINE_CORRUPTIONS);
  }
  return read.length;
}

SourceLine LineSource::read(LineBuffer& line, ReadMode mode) {
  const int length = read_piece(line, mode);
  if (length <= 0) return {LineKind::END_OF_FILE};
  const LineUse use = classify_line(line.data(), length, repairs_.counters);
  if (use == LineUse::CORRUPTED) {
    bump_counter(repairs_.counters, Counter::LINE_CORRUPTIONS);
    return {LineKind::UNUSABLE};
  }
  if (parts::is_trailer_line(line.data())) return {LineKind::TRAILER};
  if (manifest_ != nullptr && take_manifest_line(*manifest_, line.data())) {
    return {LineKind::MANIFEST};
  }
  if (mode == ReadMode::IN_SEQUENCE && use == LineUse::CHECKED) {
    repair::correct_bit_error(line.data(), repairs_);
  }
  const std::uint16_t sequence = codec::decode_line(codec::LineMode::DATA, line.data());
  return {LineKind::DATA, NextPart::NONE_LEFT, std::int64_t{first_line_} + sequence};
}

HeaderRepair::HeaderRepair(repair::RepairContext& repairs)
    : repairs_(repairs), held_{held_counters_, repairs.table, repairs.table_file} {}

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

}  // namespace korvex::decoder
