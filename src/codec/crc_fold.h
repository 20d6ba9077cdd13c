// Carry-less folding of the fixed-length line CRCs: the 72-byte payload CRC and the 76-column line
// CRC. One multiply per eight bytes, all independent, then one Barrett reduction; table steps
// otherwise.
#pragma once

#include <array>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KORVEX_CRC_FOLD 1
#include <immintrin.h>
#endif

namespace korvex::codec {

// True when this processor has the carry-less multiply instruction that the folded CRCs use.
// The build needs no processor flags: the folded code is compiled for that instruction alone
// and only called after this test.
inline bool carryless_multiply_available() {
#ifdef KORVEX_CRC_FOLD
  return __builtin_cpu_supports("pclmul");
#else
  return false;
#endif
}

namespace fold {

// Polynomials over GF(2) in normal bit order (bit i is the coefficient of x^i) unless noted.

// x^e mod P, where P = x^width + `low` (the terms below x^width).
constexpr std::uint64_t power_mod(int e, std::uint64_t low, int width) {
  std::uint64_t v = 1;
  for (int i = 0; i < e; ++i) {
    v <<= 1;
    if (v >> width & 1) v ^= low | std::uint64_t{1} << width;
  }
  return v;
}

// floor(x^(64 + width) / P) without its leading term x^64: the Barrett constant.
constexpr std::uint64_t barrett_quotient(std::uint64_t low, int width) {
  std::uint64_t quotient = 0;
  std::uint64_t rest = 0;  // bit k stands for x^(d + k) while dividend bit d is shifted in
  for (int d = 64 + width; d >= 0; --d) {
    rest = rest << 1 | (d == 64 + width ? 1 : 0);
    if (rest >> width & 1) {
      rest ^= low | std::uint64_t{1} << width;
      if (d < 64) quotient |= std::uint64_t{1} << d;
    }
  }
  return quotient;
}

// A polynomial of degree below 64 in the bit order of a reflected CRC: bit i is x^(63 - i).
constexpr std::uint64_t reflect64(std::uint64_t v) {
  std::uint64_t r = 0;
  for (int i = 0; i < 64; ++i) r |= (v >> i & 1) << (63 - i);
  return r;
}

// The 128-bit carry-less product of two 64-bit words, as {low, high}; the portable form, used
// to check the constants at compile time.
struct Wide {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};
constexpr Wide carryless_product(std::uint64_t a, std::uint64_t b) {
  Wide p;
  for (int i = 0; i < 64; ++i) {
    if (b >> i & 1) {
      p.low ^= a << i;
      if (i > 0) p.high ^= a >> (64 - i);
    }
  }
  return p;
}

// The constants that fold a message of LENGTH bytes for a reflected CRC of WIDTH bits with
// polynomial x^WIDTH + LOW (normal form).
//
// Read as reflected polynomials, the 64-bit word c at byte offset o stands for C(x), and the
// register after the message from a register of 0 is the sum over all words of
// C(x) x^(8 (LENGTH - o - 8) + WIDTH) mod P. A carry-less product of c with the reflected
// K = x^(8 (LENGTH - o - 8) + WIDTH - 1) mod P lands as x C K in 128 bits, so the XOR of all
// the products is congruent to that sum and has degree below 64 + WIDTH; a Barrett reduction
// takes it to the register. When LENGTH is 4 more than a multiple of 8, the first four bytes
// form a word at offset 0 whose upper half is zero; the words follow from offset 4.
template <int WIDTH, std::uint64_t LOW, int LENGTH>
struct Constants {
  static_assert(WIDTH > 0 && WIDTH <= 32 && (LENGTH % 8 == 0 || LENGTH % 8 == 4));
  static constexpr int WIDTH_BITS = WIDTH;
  static constexpr int HEAD = LENGTH % 8;  // bytes of the short first word (0 or 4)
  static constexpr int WORDS = LENGTH / 8;
  static constexpr int FIRST = HEAD;  // offset of the first full word

  static constexpr std::uint64_t multiplier(int offset) {
    return reflect64(power_mod(8 * (LENGTH - offset - 8) + WIDTH - 1, LOW, WIDTH));
  }
  static constexpr std::array<std::uint64_t, WORDS> make_word_multipliers() {
    std::array<std::uint64_t, WORDS> k{};
    for (int j = 0; j < WORDS; ++j) k[j] = multiplier(FIRST + 8 * j);
    return k;
  }

  static constexpr std::array<std::uint64_t, WORDS> WORD_MULTIPLIERS = make_word_multipliers();
  static constexpr std::uint64_t HEAD_MULTIPLIER = multiplier(0);
  static constexpr std::uint64_t BARRETT = reflect64(barrett_quotient(LOW, WIDTH));
  static constexpr std::uint64_t POLY_LOW = reflect64(LOW);
  static constexpr std::uint64_t MASK = (std::uint64_t{1} << WIDTH) - 1;

  // The register from the 128-bit sum S of the products: with S1 = S div x^WIDTH (64 bits) and
  // mu the Barrett constant, the quotient is q = S1 + (S1 mu div x^64), and the register is
  // (S + q P) mod x^WIDTH. In reflected order the low WIDTH coefficients are the top bits.
  static constexpr std::uint32_t reduce(Wide sum) {
    const std::uint64_t s1 = sum.low >> (64 - WIDTH) | sum.high << WIDTH;
    const std::uint64_t q = s1 ^ carryless_product(s1, BARRETT).low << 1;
    const std::uint64_t r = carryless_product(q, POLY_LOW).high >> (63 - WIDTH);
    return static_cast<std::uint32_t>((sum.high >> (64 - WIDTH) ^ r) & MASK);
  }

  // The register after LENGTH bytes from a register of 0, with the portable product. Only for
  // the compile-time checks of the constants: the running code uses the instruction.
  static constexpr std::uint32_t register_of(const std::uint8_t* bytes) {
    Wide sum;
    auto add = [&sum](std::uint64_t word, std::uint64_t k) {
      const Wide p = carryless_product(word, k);
      sum.low ^= p.low;
      sum.high ^= p.high;
    };
    auto word_at = [bytes](int offset, int count) {
      std::uint64_t w = 0;
      for (int i = 0; i < count; ++i) w |= std::uint64_t{bytes[offset + i]} << (8 * i);
      return w;
    };
    if (HEAD != 0) add(word_at(0, HEAD), HEAD_MULTIPLIER);
    for (int j = 0; j < WORDS; ++j) add(word_at(FIRST + 8 * j, 8), WORD_MULTIPLIERS[j]);
    return reduce(sum);
  }
};

#ifdef KORVEX_CRC_FOLD

__attribute__((target("pclmul"))) inline __m128i product_of(std::uint64_t a, std::uint64_t b) {
  return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                              _mm_cvtsi64_si128(static_cast<long long>(b)), 0x00);
}

__attribute__((target("pclmul"))) inline std::uint64_t low_of(__m128i v) {
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v));
}

__attribute__((target("pclmul"))) inline std::uint64_t high_of(__m128i v) {
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

// Constants::register_of with the carry-less multiply instruction: the register after LENGTH
// bytes from a register of 0. Call only when carryless_multiply_available().
template <class C>
__attribute__((target("pclmul"))) std::uint32_t folded_register(const std::uint8_t* bytes) {
  // The products are independent; two sums halve the chain of additions.
  __m128i even = _mm_setzero_si128();
  __m128i odd = _mm_setzero_si128();
  if constexpr (C::HEAD != 0) {
    std::uint32_t head;
    __builtin_memcpy(&head, bytes, sizeof head);
    odd = product_of(head, C::HEAD_MULTIPLIER);
  }
#pragma GCC unroll 16
  for (int j = 0; j < C::WORDS; ++j) {
    std::uint64_t word;
    __builtin_memcpy(&word, bytes + C::FIRST + 8 * j, sizeof word);
    const __m128i p = product_of(word, C::WORD_MULTIPLIERS[j]);
    if (j % 2 == 0) {
      even = _mm_xor_si128(even, p);
    } else {
      odd = _mm_xor_si128(odd, p);
    }
  }
  const __m128i sum = _mm_xor_si128(even, odd);
  const std::uint64_t low = low_of(sum);
  const std::uint64_t high = high_of(sum);
  constexpr int WIDTH = C::WIDTH_BITS;
  const std::uint64_t s1 = low >> (64 - WIDTH) | high << WIDTH;
  const std::uint64_t q = s1 ^ low_of(product_of(s1, C::BARRETT)) << 1;
  const std::uint64_t r = high_of(product_of(q, C::POLY_LOW)) >> (63 - WIDTH);
  return static_cast<std::uint32_t>((high >> (64 - WIDTH) ^ r) & C::MASK);
}

#endif

}  // namespace fold
}  // namespace korvex::codec
