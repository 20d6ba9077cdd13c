// The missing-byte search, computed through the reversed line CRC, and its plain reference form.
// Both give the same insertion on every line; the decoder uses the computed one.
#include "repair/missing_byte.h"

#include <array>
#include <cstring>

#include "codec/alphabet.h"
#include "codec/line_check.h"
#include "repair/line_crc_reverse.h"

namespace korvex::repair {

using codec::check_value;
using codec::CRC_START;
using codec::line_crc_update;
using codec::line_crc_update_bytewise;

namespace {

constexpr int CONTENT = codec::CONTENT_COLUMNS;  // 76 columns once the character is back
constexpr int RECEIVED = CONTENT - 1;            // 75 content columns arrived
constexpr int SHIFTED_CHECK_COLUMN = RECEIVED;   // the check characters moved to column 75

std::uint32_t expected_value(const std::uint8_t* line) {
  return check_value(line, SHIFTED_CHECK_COLUMN, SHIFTED_CHECK_COLUMN + 1,
                     SHIFTED_CHECK_COLUMN + 2);
}

MissingByteRepair apply(std::uint8_t* line, Counters& counters, MissingByte found) {
  MissingByteRepair result = MissingByteRepair::NO_MATCH;
  if (found.column >= 0) {
    // Content from p, the check characters, the newline and the terminator: columns p to 79.
    std::memmove(line + found.column + 1, line + found.column,
                 codec::MISSING_LINE_LENGTH + 1 - found.column);
    line[found.column] = found.byte;
    bump_counter(counters, Counter::MISSING_BYTES_INSERTED);
    result = MissingByteRepair::INSERTED;
  }
  if (counters.observer != nullptr) counters.observer->missing_byte_search(false);
  return result;
}

void announce(Counters& counters) {
  if (counters.observer != nullptr) counters.observer->missing_byte_search(true);
}

// A character the search may put back: one of the alphabet, or in the text of a text line also
// the blank, which no data line holds.
bool may_be_missing(std::uint8_t byte, codec::LineMode mode) {
  return codec::in_alphabet(byte) || (mode == codec::LineMode::TEXT && byte == ' ');
}

MissingByte find_in_content(const std::uint8_t* line, std::uint32_t expected,
                            codec::LineMode mode) {
  // needed[p]: the register that must stand after the character inserted at p for the received
  // columns p to 74 to carry it to the expected value. It and the prefix register R[p] are two
  // independent chains, run side by side.
  std::array<std::uint32_t, CONTENT> prefix;
  std::array<std::uint32_t, CONTENT> needed;
  prefix[0] = CRC_START;
  needed[RECEIVED] = expected;
  for (int k = 0; k < RECEIVED; ++k) {
    prefix[k + 1] = line_crc_update_bytewise(prefix[k], line + k, 1);
    const int j = RECEIVED - 1 - k;
    needed[j] = line_crc_unstep(needed[j + 1], line[j]);
  }
  // One step from R[p] reaches needed[p] only when R[p] >> 8 agrees with the register that
  // unstepping needed[p] yields, and then through exactly one byte: a candidate exists iff that
  // byte may be missing, and being the only one it is also the first in digit order.
  for (int p = RECEIVED; p >= 0; --p) {
    const std::uint32_t difference = line_crc_unstep(needed[p], 0) ^ prefix[p];
    if ((difference >> 8) != 0) continue;
    const auto byte = static_cast<std::uint8_t>(difference);
    if (may_be_missing(byte, mode)) return {p, byte};
  }
  return {};
}

// The 76 content columns arrived whole and one of the three check characters was lost: the two
// that arrived carry two of the three digits of the content's CRC, in their order, as the line
// check reads them (a byte outside the alphabet counts as digit 0).
MissingByte find_in_check_chars(const std::uint8_t* line) {
  constexpr std::uint32_t RADIX = codec::RADIX;
  const std::uint32_t crc = codec::line_crc(line);
  const std::uint32_t digits[codec::CHECK_CHARS] = {crc % RADIX, crc / RADIX % RADIX,
                                                    crc / (RADIX * RADIX)};
  const std::uint32_t first = codec::ALPHABET_INDEX[line[codec::CHECK_COLUMN]];
  const std::uint32_t second = codec::ALPHABET_INDEX[line[codec::CHECK_COLUMN + 1]];
  for (int lost = 0; lost < codec::CHECK_CHARS; ++lost) {
    const int a = lost == 0 ? 1 : 0;
    const int b = lost == 2 ? 1 : 2;
    if (first == digits[a] && second == digits[b]) {
      return {codec::CHECK_COLUMN + lost, codec::ALPHABET[digits[lost]]};
    }
  }
  return {};
}

}  // namespace

MissingByte find_missing_byte(const std::uint8_t* line, codec::LineMode mode) {
  const std::uint32_t expected = expected_value(line);
  // A value of 2^22 or more is never a line CRC: no content column can have lost a character.
  if (expected <= LINE_CRC_MASK) {
    if (const MissingByte found = find_in_content(line, expected, mode); found.column >= 0) {
      return found;
    }
  }
  return find_in_check_chars(line);
}

MissingByte find_missing_byte_reference(const std::uint8_t* line, codec::LineMode mode) {
  const std::uint32_t expected = expected_value(line);
  std::array<std::uint32_t, CONTENT> prefix;
  prefix[0] = CRC_START;
  for (int k = 0; k < RECEIVED; ++k) prefix[k + 1] = line_crc_update(prefix[k], line + k, 1);
  for (int p = RECEIVED; p >= 0; --p) {
    for (int value = 0; value < 256; ++value) {
      const auto byte = static_cast<std::uint8_t>(value);
      if (!may_be_missing(byte, mode)) continue;
      std::uint32_t r = line_crc_update(prefix[p], &byte, 1);
      r = line_crc_update(r, line + p, RECEIVED - p);
      if (r == expected) return {p, byte};
    }
  }
  // Each check character in turn put back as every byte of the alphabet, the line checked whole.
  for (int column = codec::CHECK_COLUMN; column < codec::NEWLINE_COLUMN; ++column) {
    for (int digit = 0; digit < codec::RADIX; ++digit) {
      std::uint8_t candidate[codec::LINE_BUFFER_SIZE] = {};
      std::memcpy(candidate, line, static_cast<std::size_t>(column));
      candidate[column] = codec::ALPHABET[digit];
      std::memcpy(candidate + column + 1, line + column,
                  static_cast<std::size_t>(codec::NEWLINE_COLUMN - column));
      if (codec::matches_check(candidate)) return {column, codec::ALPHABET[digit]};
    }
  }
  return {};
}

MissingByteRepair insert_missing_byte(std::uint8_t* line, Counters& counters,
                                      codec::LineMode mode) {
  announce(counters);
  return apply(line, counters, find_missing_byte(line, mode));
}

MissingByteRepair insert_missing_byte_reference(std::uint8_t* line, Counters& counters,
                                                codec::LineMode mode) {
  announce(counters);
  return apply(line, counters, find_missing_byte_reference(line, mode));
}

}  // namespace korvex::repair
