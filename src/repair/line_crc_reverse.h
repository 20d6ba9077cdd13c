// One step of the line CRC run backwards: the register before a byte, from the register after it.
// The repairs run the expected check value back over a line's tail instead of trying candidates.
#pragma once

#include <array>
#include <cstdint>

#include "codec/line_check.h"

namespace korvex::repair {

// A step maps r to TABLE[(r ^ b) & 0xFF] ^ (r >> 8). For a 22-bit register, r >> 8 fills only
// bits 0-13, so bits 14-21 of the new register are bits 14-21 of the table entry alone. Those
// eight bits differ between all 256 entries, so they name the entry, and the step can be undone.
inline constexpr int LINE_CRC_TOP_SHIFT = codec::LineCrc::BITS - 8;
inline constexpr std::uint32_t LINE_CRC_MASK = codec::LineCrc::MASK;  // the 22 register bits

namespace detail {

constexpr bool line_crc_top_bits_name_the_entry() {
  std::array<bool, 256> seen{};
  for (std::uint32_t entry : codec::LINE_CRC_TABLE) {
    if (entry > LINE_CRC_MASK || seen[entry >> LINE_CRC_TOP_SHIFT]) return false;
    seen[entry >> LINE_CRC_TOP_SHIFT] = true;
  }
  return true;
}

// By bits 14-21 of a register after a step: the entry e it came from, as (TABLE[e] << 8) ^ e.
constexpr std::array<std::uint32_t, 256> make_line_crc_unstep_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t e = 0; e < 256; ++e) {
    table[codec::LINE_CRC_TABLE[e] >> LINE_CRC_TOP_SHIFT] = (codec::LINE_CRC_TABLE[e] << 8) ^ e;
  }
  return table;
}

}  // namespace detail

static_assert(detail::line_crc_top_bits_name_the_entry(),
              "bits 14-21 of the 256 table entries must all differ");

inline constexpr std::array<std::uint32_t, 256> LINE_CRC_UNSTEP_TABLE =
    detail::make_line_crc_unstep_table();

// The register r, below 2^22, of which one step over `byte` gives `after` (below 2^22):
// codec::line_crc_update(line_crc_unstep(after, byte), &byte, 1) == after. With e the entry that
// bits 14-21 of `after` name, r >> 8 is after ^ TABLE[e] and r & 0xFF is e ^ byte; shifted left by
// eight, bits 22-29 of after and of TABLE[e] cancel, so no mask is needed. One lookup a step.
constexpr std::uint32_t line_crc_unstep(std::uint32_t after, std::uint8_t byte) {
  return (after << 8) ^ LINE_CRC_UNSTEP_TABLE[after >> LINE_CRC_TOP_SHIFT] ^ byte;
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
      if (line_crc_unstep(codec::line_crc_update_bytewise(r, &b, 1), b) != r) return false;
    }
  }
  return line_crc_unwind(codec::line_crc_update_bytewise(codec::CRC_START, bytes, 6), bytes, 6) ==
         codec::CRC_START;
}
}  // namespace detail
static_assert(detail::line_crc_unstep_undoes_steps());

}  // namespace korvex::repair
