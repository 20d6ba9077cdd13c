// Reading the lines of one part file: each raw line classified by its length and repaired, the
// trailer recognised, manifest lines taken, data lines corrected and decoded.
#include "decoder/line_source.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "decoder/received_manifest.h"
#include "recovery/manifest.h"

namespace korvex::decoder {

using repair::Counter;

namespace {

// The marks of a fingerprint in LineSource::seen_: a line was read with the sequence value, and
// the line read after it had the next one, which confirms it as a line of the part.
constexpr std::uint32_t SEEN = 1;
constexpr std::uint32_t CONFIRMED = 2;

// Whether a text line's text is a recovery file's manifest line.
bool is_manifest_text(const std::uint8_t* line) {
  const std::string_view text(reinterpret_cast<const char*>(line) + codec::PAYLOAD_COLUMN,
                              codec::PAYLOAD_BYTES);
  return text.starts_with(" KORVEX RECOVERY ") || recovery::parse_digest_text(text).has_value();
}

// A fingerprint of a checked line's content, marked SEEN: its three check characters, which the
// line check computed over the content (two lines of one sequence value and other bytes have
// other ones but once in four million).
std::uint32_t content_fingerprint(const std::uint8_t* line) {
  const std::uint32_t check = (std::uint32_t{line[codec::CHECK_COLUMN]} << 16) |
                              (std::uint32_t{line[codec::CHECK_COLUMN + 1]} << 8) |
                              line[codec::CHECK_COLUMN + 2];
  return (check << 2) | SEEN;
}

}  // namespace

LineSource::LineSource(platform::LineReader stream, PartLines lines, repair::RepairContext& repairs,
                       ReceivedManifest* manifest)
    : stream_(std::move(stream)),
      lines_(lines),
      repairs_(repairs),
      manifest_(manifest),
      seen_(static_cast<std::size_t>(lines.sequence_limit), 0) {}

void LineSource::renumber(PartLines lines) {
  lines_ = lines;
  seen_.assign(static_cast<std::size_t>(lines.sequence_limit), 0);
  previous_sequence_ = -1;
  conflict_ = -1;
}

bool LineSource::fits_lines_seen(const LineBuffer& line, std::uint16_t sequence) {
  // A line read once and followed by the next is the part's; a line of its sequence value with
  // other bytes is another part's. A single foreign line (one that is not followed by the next)
  // gives way to the line that comes with its value later. One alone after a confirmed line of
  // its value is junk, taken as any line out of place (a repetition); two in a row, the second
  // following the first, show that the file goes on with another part's lines.
  const std::uint32_t fingerprint = content_fingerprint(line.data());
  std::uint32_t& seen = seen_[sequence];
  if ((seen & CONFIRMED) != 0) {
    if ((seen & ~CONFIRMED) != fingerprint) {
      const bool follows_another = conflict_ >= 0 && conflict_ + 1 == sequence;
      conflict_ = sequence;
      previous_sequence_ = sequence;
      return !follows_another;
    }
  } else {
    seen = fingerprint;
  }
  conflict_ = -1;
  if (previous_sequence_ >= 0 && previous_sequence_ + 1 == sequence) {
    seen_[std::size_t(previous_sequence_)] |= CONFIRMED;
  }
  previous_sequence_ = sequence;
  return true;
}

inline int LineSource::read_piece(LineBuffer& line, ReadMode mode) {
  int length = 0;
  if (pending_length_ > 0) {
    // What followed a CR: a whole line when its line end came with it, else the start of one.
    std::copy_n(pending_.begin(), pending_length_, line.begin());
    length = pending_length_;
    if (line[length - 1] != '\n') {
      length += stream_.read_line(line.data() + length, LINE_SLOT_SIZE - length);
    }
    line[length] = 0;
    pending_length_ = 0;
  } else if (mode == ReadMode::IN_SEQUENCE) {
    length = stream_.read_line(line.data(), LINE_SLOT_SIZE);
  } else {
    // Out of sequence a corrupted line changes nothing but its counter, and nothing a line is
    // used for looks past its terminator: the lines too short for any repair are passed over
    // without being copied, and counted one by one.
    const platform::LineReader::LineRead read =
        stream_.read_line_within(line.data(), LINE_SLOT_SIZE, codec::SHORT_LINE_LENGTH, READ_LIMIT);
    for (std::int64_t k = 0; k < read.passed; ++k) {
      bump_counter(repairs_.counters, Counter::LINE_CORRUPTIONS);
    }
    length = read.length;
  }
  return length > codec::EXTRA_LINE_LENGTH ? split_at_carriage_return(line, length) : length;
}

int LineSource::split_at_carriage_return(LineBuffer& line, int length) {
  // No line holds a CR (the alphabet has no control characters, text lines none either): one
  // inside a piece longer than a line ends a line whose line feed was lost, or was altered into
  // the character after the CR.
  const auto* at = static_cast<const std::uint8_t*>(std::memchr(line.data(), '\r', length));
  if (at == nullptr) return length;
  const int end = static_cast<int>(at - line.data());
  pending_length_ = length - end - 1;
  std::copy_n(line.begin() + end + 1, pending_length_, pending_.begin());
  line[end] = '\n';
  line[end + 1] = 0;
  split_ = true;
  return end + 1;
}

void LineSource::take_manifest_lines_left(LineBuffer& line) {
  // The lines after a lost boundary are no lines of this recovery file, but the manifest the
  // file carries before its trailer is the transfer's: its digest must not go unread.
  // Taken as they lie, so that no repair of a line that is not used is counted.
  for (int length; (length = read_piece(line, ReadMode::PROBING)) > 0;) {
    if (length == codec::LINE_LENGTH && codec::matches_check(line.data())) {
      take_manifest_line(*manifest_, line.data(), file_name());
    }
  }
}

SourceLine LineSource::read(LineBuffer& line, ReadMode mode) {
  if (boundary_lost_) return {LineKind::END_OF_FILE};
  const int length = read_piece(line, mode);
  if (length <= 0) return {LineKind::END_OF_FILE};
  const repair::LineState state = repair::repair_line(line.data(), length, repairs_);
  if (state == repair::LineState::UNUSABLE) {
    split_ = false;
    return {LineKind::UNUSABLE};
  }
  // The line feed put back where a split gave a line: one missing byte (noise that holds a CR
  // is no such line).
  if (std::exchange(split_, false)) {
    bump_counter(repairs_.counters, Counter::MISSING_BYTES_INSERTED);
  }
  if (parts::is_trailer_line(line.data())) return {LineKind::TRAILER};
  // A line that fails its check is no line of the file ("Bit Errors Uncorr." counted it).
  if (state == repair::LineState::FAILED) return {LineKind::UNUSABLE};
  if (manifest_ != nullptr && take_manifest_line(*manifest_, line.data(), file_name())) {
    return {LineKind::MANIFEST};
  }
  if (line[codec::PAYLOAD_COLUMN] == ' ') {
    const std::uint16_t text = state == repair::LineState::CHECKED
                                   ? codec::decode_line(codec::LineMode::TEXT, line.data())
                                   : 0;
    // A part's file that goes on with a recovery file's manifest holds a recovery file from
    // there, whose header was lost: its recovery lines are no lines of the part.
    if (manifest_ == nullptr &&
        (text == recovery::PARAMETERS_SEQUENCE || text == recovery::DIGEST_SEQUENCE) &&
        is_manifest_text(line.data())) {
      boundary_lost_ = true;
      return {LineKind::END_OF_FILE};
    }
    return {text == codec::HEADER_SEQUENCE ? LineKind::HEADER : LineKind::UNUSABLE};
  }
  const std::uint16_t sequence = codec::decode_line(codec::LineMode::DATA, line.data());
  if (sequence >= lines_.sequence_limit) {
    bump_counter(repairs_.counters, Counter::LINE_CORRUPTIONS);
    return {LineKind::UNUSABLE};
  }
  if (state == repair::LineState::CHECKED && !fits_lines_seen(line, sequence)) {
    boundary_lost_ = true;
    if (manifest_ != nullptr) take_manifest_lines_left(line);
    return {LineKind::END_OF_FILE};
  }
  return {state == repair::LineState::CHECKED ? LineKind::DATA : LineKind::UNCHECKED,
          NextPart::NONE_LEFT, std::int64_t{lines_.first_line} + sequence};
}

std::string_view LineSource::file_name() const {
  const std::string& path = stream_.path();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
}

HeaderRepair::HeaderRepair(repair::RepairContext& repairs)
    : repairs_(repairs), held_{held_counters_, repairs.table, repairs.table_file} {}

int HeaderRepair::repair_held(std::uint8_t* line, int length) {
  // Repaired as a data line is, in text mode (a lost blank put back); a line without check
  // characters stays as it is.
  // A header whose lead group a modem's noise garbled gets it back (counted as text removed).
  held_counters_.values = {};
  const repair::LineState state =
      repair::try_repair_line(line, length, held_, codec::LineMode::TEXT);
  if (state == repair::LineState::CHECKED) return codec::LINE_LENGTH;
  if (repair::rebuild_text_lead(line, length, codec::HEADER_SEQUENCE)) {
    held_counters_.values = {};
    bump_counter(held_counters_, Counter::RANDOM_BYTES_REMOVED);
    return codec::LINE_LENGTH;
  }
  return length;
}

void HeaderRepair::count_text_removed() {
  bump_counter(repairs_.counters, Counter::RANDOM_BYTES_REMOVED);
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
