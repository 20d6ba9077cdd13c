// The extra-byte search, with every candidate's CRC as a sum of table entries, and its plain
// reference form. Both give the same removal on every line.
#include "repair/extra_byte.h"

#include <array>
#include <bit>
#include <cstring>

#include "codec/line_check.h"
#include "repair/line_crc_reverse.h"

namespace korvex::repair {

using codec::check_value;
using codec::CRC_START;
using codec::line_crc;
using codec::line_crc_update;
using codec::line_crc_update_bytewise;

namespace {

constexpr int CONTENT = codec::CONTENT_COLUMNS;  // 76
constexpr int LAST_CONTENT = CONTENT;            // columns 0-76 hold content plus the extra one
// Columns 76 to 79 hold the three check characters and, among them or before them, the extra one.
constexpr int C0 = codec::CHECK_COLUMN;
constexpr int C1 = C0 + 1;
constexpr int C2 = C0 + 2;
constexpr int C3 = C0 + 3;
constexpr int CANDIDATES = C3 + 1;  // columns 0-79 may hold the extra character
static_assert(C3 == codec::CHECK_COLUMN + codec::CHECK_CHARS);

// CONTRIBUTION[k][b]: what byte b, followed by k bytes of zero, adds to the register of the
// line CRC from register 0. The CRC of 76 content bytes is ZERO_CRC, the CRC of 76 zero bytes,
// XOR the contributions CONTRIBUTION[75 - i][byte i] of its bytes, for the register is linear in
// them. 76 x 256 entries, 77,824 bytes.
constexpr std::array<std::array<std::uint32_t, 256>, CONTENT> make_contributions() {
  std::array<std::array<std::uint32_t, 256>, CONTENT> t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t r = codec::LINE_CRC_TABLE[b];
    for (int k = 0; k < CONTENT; ++k) {
      t[k][b] = r;
      r = codec::LINE_CRC_TABLE[r & 0xFF] ^ (r >> 8);
    }
  }
  return t;
}
constexpr auto CONTRIBUTION = make_contributions();

constexpr std::array<std::uint8_t, CONTENT> ZEROS{};
constexpr std::uint32_t ZERO_CRC = line_crc_update_bytewise(CRC_START, ZEROS.data(), CONTENT);

constexpr bool contributions_add_up() {
  std::array<std::uint8_t, CONTENT> bytes{};
  std::uint32_t seed = 5;
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  std::uint32_t sum = ZERO_CRC;
  for (int i = 0; i < CONTENT; ++i) sum ^= CONTRIBUTION[CONTENT - 1 - i][bytes[i]];
  return sum == line_crc_update_bytewise(CRC_START, bytes.data(), CONTENT);
}
static_assert(contributions_add_up(), "the CRC must be the sum of its bytes' contributions");

struct Expected {
  std::uint32_t e0, e1, e2, e3;  // check characters read around an extra one at 0-76, C1, C2, C3
  std::uint32_t q;               // CRC of received columns 0-75
};

Expected expected_values(const std::uint8_t* line) {
  return {check_value(line, C1, C2, C3), check_value(line, C0, C2, C3),
          check_value(line, C0, C1, C3), check_value(line, C0, C1, C2), line_crc(line)};
}

// The first column of a run of two or more equal characters.
bool starts_run(const std::uint8_t* line, int j) {
  return line[j] == line[j + 1] && (j == 0 || line[j] != line[j - 1]);
}

// A removal from the check columns C1, C2, C3: the content is intact, so Q decides.
int check_column_match(const Expected& e) {
  if (e.q == e.e1) return C1;
  if (e.q == e.e2) return C2;
  if (e.q == e.e3) return C3;
  return -1;
}

bool check_column_matches(const Expected& e, int j) {
  return e.q == (j == C1 ? e.e1 : j == C2 ? e.e2 : e.e3);
}

constexpr ExtraByte duplicate_at(int column) {
  return {column, ExtraByteRepair::DUPLICATE_REMOVED};
}
constexpr ExtraByte random_at(int column) {
  return column < 0 ? ExtraByte{} : ExtraByte{column, ExtraByteRepair::RANDOM_REMOVED};
}

ExtraByteRepair apply(std::uint8_t* line, Counters& counters, ExtraByte found) {
  if (found.column < 0) return ExtraByteRepair::NO_MATCH;
  // Columns k+1 to 80 and the terminator in 81 move one column towards the start.
  std::memmove(line + found.column, line + found.column + 1,
               codec::EXTRA_LINE_LENGTH - found.column);
  bump_counter(counters, found.repair == ExtraByteRepair::DUPLICATE_REMOVED
                             ? Counter::DUPLICATE_BYTES
                             : Counter::RANDOM_BYTES_REMOVED);
  return found.repair;
}

}  // namespace

ExtraByte find_extra_byte(const std::uint8_t* line) {
  // With S_j the contribution sum of the line without column j (0-76), that line's content CRC
  // is E0 exactly when S_j equals E0 XOR the CRC of zeros. S_j is P_j, the bytes before j at
  // their own positions, XOR Q_j, the bytes after j one position further to the start: two
  // running sums of independent lookups, no chain of register steps.
  const std::uint32_t e0 = check_value(line, C1, C2, C3);
  const bool e0_possible = e0 <= LINE_CRC_MASK;  // else no content removal can match
  const std::uint32_t target = e0 ^ ZERO_CRC;
  std::array<std::uint32_t, LAST_CONTENT + 1> suffix;  // Q_j
  suffix[LAST_CONTENT] = 0;
  for (int j = LAST_CONTENT - 1; j >= 0; --j) {
    suffix[j] = suffix[j + 1] ^ CONTRIBUTION[CONTENT - 1 - j][line[j + 1]];
  }
  // Bit c of low (c below 64) or of high (bit c - 64): the removal of column c matches.
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::uint32_t prefix = 0;  // P_j
  for (int j = 0; j < 64; ++j) {
    low |= std::uint64_t{(prefix ^ suffix[j]) == target} << j;
    prefix ^= CONTRIBUTION[CONTENT - 1 - j][line[j]];
  }
  for (int j = 64; j < LAST_CONTENT; ++j) {
    high |= std::uint64_t{(prefix ^ suffix[j]) == target} << (j - 64);
    prefix ^= CONTRIBUTION[CONTENT - 1 - j][line[j]];
  }
  high |= std::uint64_t{prefix == target} << (LAST_CONTENT - 64);  // suffix[76] is 0
  if (!e0_possible) low = high = 0;
  // The received columns 0-75 as they stand: the content when the extra one is a check column.
  const std::uint32_t q = prefix ^ ZERO_CRC;
  const Expected e{e0, check_value(line, C0, C2, C3), check_value(line, C0, C1, C3),
                   check_value(line, C0, C1, C2), q};
  const std::uint64_t check_bits = std::uint64_t{q == e.e1} << (C1 - 64) |
                                   std::uint64_t{q == e.e2} << (C2 - 64) |
                                   std::uint64_t{q == e.e3} << (C3 - 64);
  // Phase 1: the first column of a run whose removal matches; phase 2: any content column; then
  // the check columns in order.
  // A run starts at j when column j equals the next and not the one before.
  std::uint64_t same_low = 0;
  std::uint64_t same_high = 0;
  for (int j = 0; j < 64; ++j) same_low |= std::uint64_t{line[j] == line[j + 1]} << j;
  for (int j = 64; j < CANDIDATES; ++j) {
    same_high |= std::uint64_t{line[j] == line[j + 1]} << (j - 64);
  }
  const std::uint64_t runs_low = same_low & ~(same_low << 1);
  const std::uint64_t runs_high = same_high & ~(same_high << 1 | same_low >> 63);
  if ((low & runs_low) != 0) return duplicate_at(std::countr_zero(low & runs_low));
  if (((high | check_bits) & runs_high) != 0) {
    return duplicate_at(64 + std::countr_zero((high | check_bits) & runs_high));
  }
  if (low != 0) return random_at(std::countr_zero(low));
  if ((high | check_bits) != 0) return random_at(64 + std::countr_zero(high | check_bits));
  return {};
}

ExtraByte find_extra_byte_reference(const std::uint8_t* line) {
  const Expected e = expected_values(line);
  for (int j = 0; j < CANDIDATES; ++j) {
    if (!starts_run(line, j)) continue;
    bool match;
    if (j <= LAST_CONTENT) {
      const std::uint32_t r = line_crc_update(CRC_START, line, j);
      match = line_crc_update(r, line + j + 1, LAST_CONTENT - j) == e.e0;
    } else {
      match = check_column_matches(e, j);
    }
    if (match) return duplicate_at(j);
  }
  if (line_crc_update(CRC_START, line + 1, LAST_CONTENT) == e.e0) return random_at(0);
  std::uint32_t prefix = CRC_START;
  for (int i = 1; i <= LAST_CONTENT; ++i) {
    prefix = line_crc_update(prefix, line + i - 1, 1);
    const std::uint32_t r =
        i == LAST_CONTENT ? e.q : line_crc_update(prefix, line + i + 1, LAST_CONTENT - i);
    if (r == e.e0) return random_at(i);
  }
  return random_at(check_column_match(e));
}

ExtraByteRepair remove_extra_byte(std::uint8_t* line, Counters& counters) {
  return apply(line, counters, find_extra_byte(line));
}

ExtraByteRepair remove_extra_byte_reference(std::uint8_t* line, Counters& counters) {
  return apply(line, counters, find_extra_byte_reference(line));
}

}  // namespace korvex::repair
