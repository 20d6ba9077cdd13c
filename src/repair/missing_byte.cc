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

}  // namespace

MissingByte find_missing_byte(const std::uint8_t* line) {
  const std::uint32_t expected = expected_value(line);
  // A value of 2^22 or more is never a line CRC.
  if (expected > LINE_CRC_MASK) return {};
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
  // byte is in the alphabet, and being the only one it is also the first in digit order.
  for (int p = RECEIVED; p >= 0; --p) {
    const std::uint32_t difference = line_crc_unstep(needed[p], 0) ^ prefix[p];
    if ((difference >> 8) != 0) continue;
    const auto byte = static_cast<std::uint8_t>(difference);
    if (codec::in_alphabet(byte)) return {p, byte};
  }
  return {};
}

MissingByte find_missing_byte_reference(const std::uint8_t* line) {
  const std::uint32_t expected = expected_value(line);
  std::array<std::uint32_t, CONTENT> prefix;
  prefix[0] = CRC_START;
  for (int k = 0; k < RECEIVED; ++k) prefix[k + 1] = line_crc_update(prefix[k], line + k, 1);
  for (int p = RECEIVED; p >= 0; --p) {
    for (int digit = 0; digit < codec::RADIX; ++digit) {
      const std::uint8_t byte = codec::ALPHABET[digit];
      std::uint32_t r = line_crc_update(prefix[p], &byte, 1);
      r = line_crc_update(r, line + p, RECEIVED - p);
      if (r == expected) return {p, byte};
    }
  }
  return {};
}

MissingByteRepair insert_missing_byte(std::uint8_t* line, Counters& counters) {
  announce(counters);
  return apply(line, counters, find_missing_byte(line));
}

MissingByteRepair insert_missing_byte_reference(std::uint8_t* line, Counters& counters) {
  announce(counters);
  return apply(line, counters, find_missing_byte_reference(line));
}

}  // namespace korvex::repair
