// One step of the line CRC run backwards: the register before a byte, from the register after it.
// The repairs run the expected check value back over a line's tail instead of trying candidates.
#pragma once

#include <array>
#include <cstdint>

#include "repair/line_check.h"

namespace korvex::repair {

// A step maps r to TABLE[(r ^ b) & 0xFF] ^ (r >> 8). For a 22-bit register, r >> 8 fills only
// bits 0-13, so bits 14-21 of the new register are bits 14-21 of the table entry alone. Those
// eight bits differ between all 256 entries, so they name the entry, and the step can be undone.
inline constexpr int LINE_CRC_TOP_SHIFT = 14;
inline constexpr std::uint32_t LINE_CRC_MASK = 0x3FFFFF;  // the 22 register bits

namespace detail {

// Table index by bits 14-21 of its entry.
constexpr std::array<std::uint8_t, 256> make_line_crc_top_index() {
  std::array<std::uint8_t, 256> index{};
  for (int i = 0; i < 256; ++i) {
    index[LINE_CRC_TABLE[i] >> LINE_CRC_TOP_SHIFT] = static_cast<std::uint8_t>(i);
  }
  return index;
}

constexpr bool line_crc_top_bits_name_the_entry() {
  std::array<bool, 256> seen{};
  for (std::uint32_t entry : LINE_CRC_TABLE) {
    if (entry > LINE_CRC_MASK || seen[entry >> LINE_CRC_TOP_SHIFT]) return false;
    seen[entry >> LINE_CRC_TOP_SHIFT] = true;
  }
  return true;
}

}  // namespace detail

static_assert(detail::line_crc_top_bits_name_the_entry(),
              "bits 14-21 of the 256 table entries must all differ");

inline constexpr std::array<std::uint8_t, 256> LINE_CRC_TOP_INDEX =
    detail::make_line_crc_top_index();

// The register r, below 2^22, of which one step over `byte` gives `after` (below 2^22):
// line_crc_update(line_crc_unstep(after, byte), &byte, 1) == after.
constexpr std::uint32_t line_crc_unstep(std::uint32_t after, std::uint8_t byte) {
  const std::uint8_t entry = LINE_CRC_TOP_INDEX[after >> LINE_CRC_TOP_SHIFT];
  return ((after ^ LINE_CRC_TABLE[entry]) << 8) | static_cast<std::uint8_t>(entry ^ byte);
}

// The register before `count` bytes, from the register after them: the steps undone from the
// last byte to the first.
constexpr std::uint32_t line_crc_unwind(std::uint32_t after, const std::uint8_t* bytes,
                                        std::size_t count) {
  while (count > 0) {
    --count;
    after = line_crc_unstep(after, bytes[count]);
  }
  return after;
}

namespace detail {
constexpr bool line_crc_unstep_undoes_steps() {
  const std::uint8_t bytes[] = {0x00, 0x01, 0x7F, 0x80, 0xF9, 0xFF};
  for (std::uint32_t r : {0u, 1u, 0x3FFFu, 0x4000u, 0x155555u, 0x2AAAAAu, LINE_CRC_MASK}) {
    for (std::uint8_t b : bytes) {
      if (line_crc_unstep(line_crc_update_bytewise(r, &b, 1), b) != r) return false;
    }
  }
  return line_crc_unwind(line_crc_update_bytewise(CRC_START, bytes, 6), bytes, 6) == CRC_START;
}
}  // namespace detail
static_assert(detail::line_crc_unstep_undoes_steps());

}  // namespace korvex::repair
