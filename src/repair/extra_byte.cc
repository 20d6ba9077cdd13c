// The extra-byte search, with carried prefix registers and the check value run back over the
// tail, and its plain reference form. Both give the same removal on every line.
#include "repair/extra_byte.h"

#include <array>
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
  // prefix[j]: the register after columns 0 to j-1; prefix[76] is Q. needed[j]: E0 run back over
  // columns j+1 to 76. The line without column j (0-76) has content CRC E0 exactly when the two
  // agree. The chains are independent and run side by side.
  const std::uint32_t e0 = check_value(line, C1, C2, C3);
  const bool e0_possible = e0 <= LINE_CRC_MASK;  // else no content removal can match
  std::array<std::uint32_t, LAST_CONTENT + 1> prefix;
  std::array<std::uint32_t, LAST_CONTENT + 1> needed;
  prefix[0] = CRC_START;
  needed[LAST_CONTENT] = e0 & LINE_CRC_MASK;
  for (int k = 0; k < LAST_CONTENT; ++k) {
    prefix[k + 1] = line_crc_update_bytewise(prefix[k], line + k, 1);
    const int j = LAST_CONTENT - 1 - k;
    needed[j] = line_crc_unstep(needed[j + 1], line[j + 1]);
  }
  const Expected e{e0, check_value(line, C0, C2, C3), check_value(line, C0, C1, C3),
                   check_value(line, C0, C1, C2), prefix[CONTENT]};
  auto matches = [&](int j) { return e0_possible && prefix[j] == needed[j]; };
  for (int j = 0; j < CANDIDATES; ++j) {
    if (!starts_run(line, j)) continue;
    if (j <= LAST_CONTENT ? matches(j) : check_column_matches(e, j)) return duplicate_at(j);
  }
  for (int i = 0; i <= LAST_CONTENT; ++i) {
    if (matches(i)) return random_at(i);
  }
  return random_at(check_column_match(e));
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
