// The ways in which the mail-path decoders work through long texts, by the instructions of the
// processor, and the AVX2 helpers of their blocks: byte comparisons that the instruction set
// lacks, and the packing of the bytes that a block keeps.
#pragma once

#include <cstdint>

namespace korvex::mailpath {

// From the fastest: each decoder takes the first one that the processor (and its data) allow.
enum class Blocks : std::uint8_t {
  AVX512,  // 64 positions at a time, with AVX-512 (BW, VBMI, VBMI2)
  AVX2,    // 32 positions at a time
  PLAIN,   // any processor
};
inline constexpr Blocks ALL_BLOCKS[] = {Blocks::AVX512, Blocks::AVX2, Blocks::PLAIN};

bool processor_has(Blocks blocks);

}  // namespace korvex::mailpath

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KORVEX_WIDE_BYTES 1

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvex::mailpath::wide {

// For every mask of 8 bits, the positions of its set bits in order, then zeros: the shuffle that
// packs the kept bytes of 8 to the front.
constexpr std::array<std::array<std::uint8_t, 8>, 256> make_pack_patterns() {
  std::array<std::array<std::uint8_t, 8>, 256> patterns{};
  for (int mask = 0; mask < 256; ++mask) {
    int next = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (mask & (1 << bit)) patterns[mask][next++] = static_cast<std::uint8_t>(bit);
    }
  }
  return patterns;
}
inline constexpr std::array<std::array<std::uint8_t, 8>, 256> PACK_PATTERNS = make_pack_patterns();
static_assert(PACK_PATTERNS[0b1010'0110][0] == 1 && PACK_PATTERNS[0b1010'0110][3] == 7);

[[gnu::target("avx2")]] inline __m256i load(const std::uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

[[gnu::target("avx2")]] inline __m128i low_half(__m256i v) { return _mm256_castsi256_si128(v); }
[[gnu::target("avx2")]] inline __m128i high_half(__m256i v) {
  return _mm256_extracti128_si256(v, 1);
}

// 0xFF in every byte where a <= b, unsigned.
[[gnu::target("avx2")]] inline __m256i at_most(__m256i a, __m256i b) {
  return _mm256_cmpeq_epi8(_mm256_min_epu8(a, b), a);
}

[[gnu::target("avx2")]] inline __m256i equal_to(__m256i a, std::uint8_t value) {
  return _mm256_cmpeq_epi8(a, _mm256_set1_epi8(static_cast<char>(value)));
}

// Writes the bytes of `values` whose bit in `keep` is set, in order, at `out`, and returns how
// many it wrote. It stores 8 bytes at a time: `out` must have room for 32.
[[gnu::target("avx2")]] inline std::size_t pack_kept(__m256i values, std::uint32_t keep,
                                                     std::uint8_t* out) {
  const __m128i halves[2] = {low_half(values), high_half(values)};
  std::size_t written = 0;
  for (int group = 0; group < 4; ++group) {
    const unsigned mask = keep >> (8 * group) & 0xFF;
    __m128i pattern = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(PACK_PATTERNS[mask].data()));
    // The second 8 bytes of a half are its bytes 8 to 15.
    if (group & 1) pattern = _mm_add_epi8(pattern, _mm_set1_epi8(8));
    const __m128i packed = _mm_shuffle_epi8(halves[group >> 1], pattern);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + written), packed);
    written += static_cast<std::size_t>(__builtin_popcount(mask));
  }
  return written;
}

}  // namespace korvex::mailpath::wide

#endif
