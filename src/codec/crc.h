// One definition for the two CRCs of a line, the 13-bit payload CRC and the 22-bit line CRC: width,
// polynomial and start value; the byte-wise register step and the fast kernels built from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "codec/crc_fold.h"

namespace korvex::codec {

namespace detail {

// The low `width` bits of `value` in reverse order.
constexpr std::uint64_t reflect_bits(std::uint64_t value, int width) {
  std::uint64_t r = 0;
  for (int i = 0; i < width; ++i) r |= (value >> i & 1) << (width - 1 - i);
  return r;
}

// Slice tables of a reflected CRC: slice 0 is the byte-at-a-time table, entry i being i after
// eight shift steps; slice k advances an entry by k more zero bytes, so that eight bytes can be
// folded in with eight independent lookups.
template <class Register>
constexpr std::array<std::array<Register, 256>, 8> make_crc_slices(std::uint32_t poly) {
  std::array<std::array<Register, 256>, 8> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t v = i;
    for (int step = 0; step < 8; ++step) v = (v & 1) ? (v >> 1) ^ poly : v >> 1;
    t[0][i] = static_cast<Register>(v);
  }
  for (int k = 1; k < 8; ++k) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      const std::uint32_t prev = t[k - 1][i];
      t[k][i] = static_cast<Register>(t[0][prev & 0xFF] ^ (prev >> 8));
    }
  }
  return t;
}

}  // namespace detail

// A reflected, table-driven CRC of WIDTH bits: the reflected polynomial POLY, processed least
// significant bit first, the register starting at START, no final XOR. The register never holds
// more than WIDTH bits.
template <int WIDTH, std::uint32_t POLY, std::uint32_t START>
struct CrcDefinition {
  static_assert(WIDTH > 8 && WIDTH <= 24, "the register must fold into the first three bytes");
  using Register = std::conditional_t<(WIDTH <= 16), std::uint16_t, std::uint32_t>;

  static constexpr int BITS = WIDTH;
  static constexpr Register REFLECTED_POLY = POLY;
  static constexpr Register START_VALUE = START;
  static constexpr std::uint32_t MASK = (std::uint32_t{1} << WIDTH) - 1;
  // The polynomial in normal bit order without its x^WIDTH term, as the fold takes it.
  static constexpr std::uint64_t NORMAL_POLY = detail::reflect_bits(POLY, WIDTH);
  static_assert(POLY <= MASK && START <= MASK);

  static constexpr std::array<std::array<Register, 256>, 8> SLICES =
      detail::make_crc_slices<Register>(POLY);
  static constexpr const std::array<Register, 256>& TABLE = SLICES[0];

  // The register after `count` more bytes, one table step per byte: the plain form, also usable
  // at compile time.
  static constexpr Register update(Register crc, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      crc = static_cast<Register>(TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8));
    }
    return crc;
  }

  // The same result, eight bytes per step.
  static Register update_sliced(Register crc, const std::uint8_t* bytes, std::size_t count) {
    const auto& t = SLICES;
    while (count >= 8) {
      // The register, of at most 24 bits, folds into the first three bytes of the chunk.
      const std::uint8_t* b = bytes;
      const std::uint32_t r = crc;
      const std::uint32_t third = WIDTH > 16 ? r >> 16 : 0;
      crc = static_cast<Register>(t[7][b[0] ^ (r & 0xFF)] ^ t[6][b[1] ^ ((r >> 8) & 0xFF)] ^
                                  t[5][b[2] ^ third] ^ t[4][b[3]] ^ t[3][b[4]] ^ t[2][b[5]] ^
                                  t[1][b[6]] ^ t[0][b[7]]);
      bytes += 8;
      count -= 8;
    }
    return update(crc, bytes, count);
  }
};

// The CRC of a fixed number of bytes, LENGTH, from the definition's start value, in its three
// forms. All give exactly the register steps of Crc::update.
template <class Crc, int LENGTH>
struct FixedLengthCrc {
  using Register = typename Crc::Register;
  using Fold = fold::Constants<Crc::BITS, Crc::NORMAL_POLY, LENGTH>;

  static constexpr std::array<std::uint8_t, LENGTH> ZEROS{};
  // The register is linear in the bytes: the CRC from the start value is the CRC from 0 XOR the
  // CRC of LENGTH zero bytes from the start value.
  static constexpr Register START_OVER_ZEROS = Crc::update(Crc::START_VALUE, ZEROS.data(), LENGTH);

  static Register sliced(const std::uint8_t* bytes) {
    return Crc::update_sliced(Crc::START_VALUE, bytes, LENGTH);
  }

  // Call only when carryless_multiply_available().
  static Register folded(const std::uint8_t* bytes) {
#ifdef KORVEX_CRC_FOLD
    return static_cast<Register>(fold::folded_register<Fold>(bytes) ^ START_OVER_ZEROS);
#else
    return sliced(bytes);
#endif
  }

  // Folded where the processor has the carry-less multiply, else sliced.
  static Register dispatched(const std::uint8_t* bytes) {
    return carryless_multiply_available() ? folded(bytes) : sliced(bytes);
  }

  // True when the fold constants reproduce the register steps on `rounds` pseudo-random inputs
  // (seeded with `seed`): for the compile-time checks.
  static constexpr bool fold_matches_steps(std::uint32_t seed, int rounds) {
    std::array<std::uint8_t, LENGTH> bytes{};
    for (int round = 0; round < rounds; ++round) {
      for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
      }
      const auto folded = static_cast<Register>(Fold::register_of(bytes.data()) ^ START_OVER_ZEROS);
      if (folded != Crc::update(Crc::START_VALUE, bytes.data(), LENGTH)) return false;
    }
    return true;
  }

  // The folded form through the portable product, for compile-time known answers.
  static constexpr Register folded_at_compile_time(const std::uint8_t* bytes) {
    return static_cast<Register>(Fold::register_of(bytes) ^ START_OVER_ZEROS);
  }
};

}  // namespace korvex::codec
