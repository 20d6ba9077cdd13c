// Repairing a raw line by its length: the bit-error, missing-byte and extra-byte repairs, and the
// line found behind text that landed in front of it (a modem's noise, a pager's prompt).
#include "repair/line_repair.h"

#include <cstring>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "repair/extra_byte.h"
#include "repair/missing_byte.h"

namespace korvex::repair {

bool take_line_at_end(std::uint8_t* line, int length) {
  if (length <= codec::LINE_LENGTH || line[length - 1] != '\n') return false;
  std::uint8_t* end = line + length - codec::LINE_LENGTH;
  if (!codec::matches_check(end)) return false;
  std::memmove(line, end, codec::LINE_LENGTH);
  line[codec::LINE_LENGTH] = 0;
  return true;
}

bool take_line_at_start(std::uint8_t* line, int length) {
  if (length <= codec::LINE_LENGTH || line[length - 1] != '\n') return false;
  if (!codec::matches_check(line)) return false;
  line[codec::NEWLINE_COLUMN] = '\n';
  line[codec::LINE_LENGTH] = 0;
  return true;
}

bool rebuild_text_lead(std::uint8_t* line, int length, std::uint16_t sequence) {
  constexpr int TAIL = codec::LINE_LENGTH - codec::PAYLOAD_COLUMN;  // text, check chars, "\n"
  if (length < TAIL || line[length - 1] != '\n') return false;
  std::uint8_t candidate[codec::LINE_BUFFER_SIZE] = {};
  std::memcpy(candidate + codec::PAYLOAD_COLUMN, line + length - TAIL, TAIL);
  codec::encode_line(codec::LineMode::TEXT, candidate, sequence);
  if (!codec::matches_check(candidate)) return false;
  std::memcpy(line, candidate, codec::LINE_LENGTH + 1);
  return true;
}

LineState try_repair_line(std::uint8_t* line, int length, RepairContext& context,
                          codec::LineMode mode) {
  Counters& counters = context.counters;
  switch (length) {
    case codec::LINE_LENGTH: {
      // "Bit Errors Uncorr." counts a line that no correction explains.
      const BitErrorRepair repair = correct_bit_error(line, context);
      return repair == BitErrorRepair::NOT_NEEDED || repair == BitErrorRepair::CORRECTED
                 ? LineState::CHECKED
                 : LineState::FAILED;
    }
    case codec::MISSING_LINE_LENGTH:
      if (insert_missing_byte(line, counters, mode) == MissingByteRepair::INSERTED) {
        return LineState::CHECKED;
      }
      break;
    case codec::EXTRA_LINE_LENGTH:
      if (remove_extra_byte(line, counters) != ExtraByteRepair::NO_MATCH) {
        return LineState::CHECKED;
      }
      break;
    case codec::SHORT_LINE_LENGTH:
      return LineState::UNCHECKED;
    default:
      if (take_line_at_end(line, length) || take_line_at_start(line, length)) {
        bump_counter(counters, Counter::RANDOM_BYTES_REMOVED);
        return LineState::CHECKED;
      }
      break;
  }
  return LineState::UNUSABLE;
}

LineState repair_line(std::uint8_t* line, int length, RepairContext& context,
                      codec::LineMode mode) {
  const LineState state = try_repair_line(line, length, context, mode);
  if (state == LineState::UNUSABLE) bump_counter(context.counters, Counter::LINE_CORRUPTIONS);
  return state;
}

}  // namespace korvex::repair
