// Quoted-printable decoding of one line: the escapes and the soft line break of RFC 2045, and
// nothing else changed.
#include "mailpath/quoted_printable.h"

#include <cstring>
#include <optional>
#include <vector>

#include "codec/char_classes.h"
#include "mailpath/blocks.h"

namespace korvex::mailpath {

namespace {

using codec::hex_byte;
using codec::hex_value;

// Whether an escape begins at `p` (two bytes after it there). A position is judged by itself and
// the two before it: the digits of an escape go into its byte, every other position gives one
// byte. Decoding escape after escape gives the same, since a digit is never an "=".
inline std::uint8_t begins_escape(const std::uint8_t* p) {
  static_assert(!codec::is_hex_digit('='));
  // hex_value() is NOT_HEX, at least HEX_BASE, for a byte that is no digit.
  return static_cast<std::uint8_t>(p[0] == '=') &
         static_cast<std::uint8_t>((hex_value(p[1]) | hex_value(p[2])) < codec::HEX_BASE);
}

constexpr std::size_t BLOCK = 64;

[[gnu::always_inline]] inline std::size_t decode_escape_blocks(const std::uint8_t* __restrict in,
                                                               std::size_t count, std::size_t first,
                                                               std::uint8_t* __restrict out,
                                                               std::size_t& written_so_far) {
  std::size_t written = written_so_far;
  std::size_t block = first;
  for (; block + BLOCK + 2 <= count; block += BLOCK) {
    std::uint8_t escape[BLOCK + 2];
    for (std::size_t j = 0; j < BLOCK + 2; ++j) escape[j] = begins_escape(in + block - 2 + j);
    std::uint8_t value[BLOCK];
    std::uint8_t keep[BLOCK];
    for (std::size_t j = 0; j < BLOCK; ++j) {
      const std::uint8_t* p = in + block + j;
      const std::uint8_t decoded = hex_byte(p[1], p[2]);  // a mask drops it where no escape is
      const auto mask = static_cast<std::uint8_t>(-escape[j + 2]);
      value[j] = static_cast<std::uint8_t>((decoded & mask) | (p[0] & ~mask));
      keep[j] = static_cast<std::uint8_t>(1 ^ (escape[j + 1] | escape[j]));
    }
    for (std::size_t j = 0; j < BLOCK; ++j) {
      out[written] = value[j];
      written += keep[j];
    }
  }
  written_so_far = written;
  return block;
}

#ifdef KORVEX_WIDE_BYTES
constexpr codec::DigitRange DECIMALS = codec::HEX_DECIMALS;
constexpr codec::DigitRange LETTERS = codec::HEX_LETTERS;
static_assert(DECIMALS.value == 0, "the blocks take a decimal digit's value as its offset");
// The bits of a byte that the high digit of an escape fills once shifted into place: the blocks
// shift 16-bit lanes, which carry bits across bytes.
constexpr auto HIGH_DIGIT_BITS = static_cast<char>(0xFF << codec::HEX_DIGIT_BITS);

[[gnu::target("avx2")]] inline __m256i bytes_of(std::uint8_t value) {
  return _mm256_set1_epi8(static_cast<char>(value));
}

// hex_value() of 32 bytes, by its ranges, 0 in place of NOT_HEX, and where they are digits.
[[gnu::target("avx2")]] inline __m256i hex_values(__m256i c, __m256i& is_hex) {
  const __m256i digit = _mm256_sub_epi8(c, bytes_of(DECIMALS.first));
  const __m256i letter =
      _mm256_sub_epi8(_mm256_or_si256(c, bytes_of(codec::CASE_BIT)), bytes_of(LETTERS.first));
  const __m256i is_digit = wide::at_most(digit, bytes_of(DECIMALS.count - 1));
  const __m256i is_letter = wide::at_most(letter, bytes_of(LETTERS.count - 1));
  is_hex = _mm256_or_si256(is_digit, is_letter);
  return _mm256_or_si256(
      _mm256_and_si256(digit, is_digit),
      _mm256_and_si256(_mm256_add_epi8(letter, bytes_of(LETTERS.value)), is_letter));
}

// begins_escape() at 32 positions, from the bytes there and the two after each.
[[gnu::target("avx2")]] inline __m256i escapes_at(__m256i c0, __m256i c1, __m256i c2) {
  __m256i hex1;
  __m256i hex2;
  hex_values(c1, hex1);
  hex_values(c2, hex2);
  return _mm256_and_si256(wide::equal_to(c0, '='), _mm256_and_si256(hex1, hex2));
}

// Soft line breaks judged side by side with the escapes, for a text whose lines end in LF: a soft
// break is "=" and LF or CR LF (or "=" and at most one CR at the end of the text), and goes with
// its line end. That gives what joining the lines first gives, unless an escape stands across a
// soft break ("=4=\r\n1") or a line end holds two CRs; where the text holds either, the judging
// reports it and the lines are joined first.
struct SoftBreakJudge {
  const std::uint8_t* in;
  std::size_t count;

  bool escape(std::size_t at) const { return count - at >= 3 && begins_escape(in + at); }
  bool soft(std::size_t at) const {
    if (in[at] != '=') return false;
    if (at + 1 == count || in[at + 1] == '\n') return true;
    return in[at + 1] == '\r' && (at + 2 == count || in[at + 2] == '\n');
  }
  bool consumed(std::size_t at) const {
    return (at >= 1 && (escape(at - 1) || soft(at - 1))) ||
           (at >= 2 && (escape(at - 2) || (soft(at - 2) && in[at - 1] == '\r')));
  }
  bool needs_joining(std::size_t at) const {
    if (in[at] != '=') return false;
    if (count - at >= 3 && in[at + 1] == '\r' && in[at + 2] == '\r') return true;
    return soft(at) && ((at >= 1 && in[at - 1] == '=') || (at >= 2 && in[at - 2] == '='));
  }
  // One position; false when the text needs joining first.
  bool decode(std::size_t at, std::uint8_t* out, std::size_t& written) const {
    if (needs_joining(at)) return false;
    if (consumed(at) || soft(at)) return true;
    out[written++] = escape(at) ? hex_byte(in[at + 1], in[at + 2]) : in[at];
    return true;
  }
};

// The blocks of the judging 32 positions at a time, from `at` on while the bytes a block looks
// at are there; returns where it stopped. `needs_joining` is set when the text needs joining.
[[gnu::target("avx2")]] std::size_t quoted_line_blocks_avx2(const std::uint8_t* in,
                                                            std::size_t count, std::size_t at,
                                                            std::uint8_t* out, std::size_t& written,
                                                            bool& needs_joining) {
  constexpr std::size_t WIDE = 32;
  __m256i joining = _mm256_setzero_si256();
  for (; at + WIDE + 2 <= count; at += WIDE) {
    const std::uint8_t* p = in + at;
    const __m256i before2 = wide::load(p - 2);
    const __m256i before1 = wide::load(p - 1);
    const __m256i c0 = wide::load(p);
    const __m256i c1 = wide::load(p + 1);
    const __m256i c2 = wide::load(p + 2);
    const __m256i line_end =
        _mm256_or_si256(wide::equal_to(c1, '\n'),
                        _mm256_and_si256(wide::equal_to(c1, '\r'), wide::equal_to(c2, '\n')));
    const __m256i soft = _mm256_and_si256(wide::equal_to(c0, '='), line_end);
    const __m256i soft_before1 = _mm256_and_si256(
        wide::equal_to(before1, '='),
        _mm256_or_si256(wide::equal_to(c0, '\n'),
                        _mm256_and_si256(wide::equal_to(c0, '\r'), wide::equal_to(c1, '\n'))));
    const __m256i soft_before2 = _mm256_and_si256(
        _mm256_and_si256(wide::equal_to(before2, '='), wide::equal_to(before1, '\r')),
        wide::equal_to(c0, '\n'));
    const __m256i escape = escapes_at(c0, c1, c2);
    const __m256i consumed = _mm256_or_si256(
        _mm256_or_si256(escapes_at(before1, c0, c1), escapes_at(before2, before1, c0)),
        _mm256_or_si256(_mm256_or_si256(soft_before1, soft_before2), soft));
    joining = _mm256_or_si256(
        joining,
        _mm256_or_si256(
            _mm256_and_si256(wide::equal_to(c0, '='),
                             _mm256_and_si256(wide::equal_to(c1, '\r'), wide::equal_to(c2, '\r'))),
            _mm256_and_si256(soft, _mm256_or_si256(wide::equal_to(before1, '='),
                                                   wide::equal_to(before2, '=')))));
    __m256i ignored;
    const __m256i high =
        _mm256_and_si256(_mm256_slli_epi16(hex_values(c1, ignored), codec::HEX_DIGIT_BITS),
                         _mm256_set1_epi8(HIGH_DIGIT_BITS));
    const __m256i decoded = _mm256_or_si256(high, hex_values(c2, ignored));
    const __m256i values = _mm256_blendv_epi8(c0, decoded, escape);
    const auto keep = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(consumed));
    written += wide::pack_kept(values, keep, out + written);
  }
  needs_joining = !_mm256_testz_si256(joining, joining);
  return at;
}

#define AVX512_TARGET gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2")

// The same 64 positions at a time, with AVX-512 masks and one packing instruction.
[[AVX512_TARGET]] inline __mmask64 is_byte(__m512i v, char c) {
  return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c));
}
[[AVX512_TARGET]] inline __m512i bytes_of_512(std::uint8_t value) {
  return _mm512_set1_epi8(static_cast<char>(value));
}
// hex_values() of 64 bytes.
[[AVX512_TARGET]] inline __m512i hex_values_512(__m512i c, __mmask64& is_hex) {
  const __m512i digit = _mm512_sub_epi8(c, bytes_of_512(DECIMALS.first));
  const __m512i letter = _mm512_sub_epi8(_mm512_or_si512(c, bytes_of_512(codec::CASE_BIT)),
                                         bytes_of_512(LETTERS.first));
  const __mmask64 is_digit = _mm512_cmple_epu8_mask(digit, bytes_of_512(DECIMALS.count - 1));
  const __mmask64 is_letter = _mm512_cmple_epu8_mask(letter, bytes_of_512(LETTERS.count - 1));
  is_hex = is_digit | is_letter;
  return _mm512_mask_blend_epi8(is_letter, digit,
                                _mm512_add_epi8(letter, bytes_of_512(LETTERS.value)));
}
[[AVX512_TARGET]] std::size_t quoted_line_blocks_avx512(const std::uint8_t* in, std::size_t count,
                                                        std::size_t at, std::uint8_t* out,
                                                        std::size_t& written, bool& needs_joining) {
  constexpr std::size_t WIDE = 64;
  __mmask64 joining = 0;
  for (; at + WIDE + 2 <= count; at += WIDE) {
    const std::uint8_t* p = in + at;
    const __m512i before2 = _mm512_loadu_si512(p - 2);
    const __m512i before1 = _mm512_loadu_si512(p - 1);
    const __m512i c0 = _mm512_loadu_si512(p);
    const __m512i c1 = _mm512_loadu_si512(p + 1);
    const __m512i c2 = _mm512_loadu_si512(p + 2);
    __mmask64 hex_before1;
    __mmask64 hex0;
    __mmask64 hex1;
    __mmask64 hex2;
    hex_values_512(before1, hex_before1);
    hex_values_512(c0, hex0);
    const __m512i value1 = hex_values_512(c1, hex1);
    const __m512i value2 = hex_values_512(c2, hex2);
    const __mmask64 equals2 = is_byte(before2, '=');
    const __mmask64 equals1 = is_byte(before1, '=');
    const __mmask64 equals0 = is_byte(c0, '=');
    const __mmask64 cr1 = is_byte(before1, '\r');
    const __mmask64 cr0 = is_byte(c0, '\r');
    const __mmask64 lf0 = is_byte(c0, '\n');
    const __mmask64 lf1 = is_byte(c1, '\n');
    const __mmask64 soft = equals0 & (lf1 | (is_byte(c1, '\r') & is_byte(c2, '\n')));
    const __mmask64 escape = equals0 & hex1 & hex2;
    const __mmask64 consumed = (equals1 & hex0 & hex1) | (equals2 & hex_before1 & hex0) |
                               (equals1 & (lf0 | (cr0 & lf1))) | (equals2 & cr1 & lf0) | soft;
    joining |= (equals0 & is_byte(c1, '\r') & is_byte(c2, '\r')) | (soft & (equals1 | equals2));
    const __m512i high = _mm512_and_si512(_mm512_slli_epi16(value1, codec::HEX_DIGIT_BITS),
                                          _mm512_set1_epi8(HIGH_DIGIT_BITS));
    const __m512i values = _mm512_mask_blend_epi8(escape, c0, _mm512_or_si512(high, value2));
    _mm512_storeu_si512(out + written, _mm512_maskz_compress_epi8(~consumed, values));
    written += static_cast<std::size_t>(__builtin_popcountll(~consumed));
  }
  needs_joining = joining != 0;
  return at;
}

// The whole text judged side by side: the first two positions and those after the last block
// one by one, the blocks between; none when the text needs joining first.
std::optional<std::size_t> decode_quoted_lines(Blocks blocks, const std::uint8_t* in,
                                               std::size_t count, std::uint8_t* out) {
  const SoftBreakJudge judge{in, count};
  std::size_t written = 0;
  std::size_t at = 0;
  for (; at < count && at < 2; ++at) {
    if (!judge.decode(at, out, written)) return std::nullopt;
  }
  bool needs_joining = false;
  if (at == 2) {
    at = blocks == Blocks::AVX512
             ? quoted_line_blocks_avx512(in, count, at, out, written, needs_joining)
             : quoted_line_blocks_avx2(in, count, at, out, written, needs_joining);
  }
  if (needs_joining) return std::nullopt;
  for (; at < count; ++at) {
    if (!judge.decode(at, out, written)) return std::nullopt;
  }
  return written;
}
#endif

// The blocks of escapes alone, for the short lines of detection: the plain blocks, built for
// AVX2 too.
[[gnu::target("avx2")]] std::size_t decode_escapes_wide(const std::uint8_t* in, std::size_t count,
                                                        std::size_t first, std::uint8_t* out,
                                                        std::size_t& written) {
  return decode_escape_blocks(in, count, first, out, written);
}

std::size_t decode_escapes_narrow(const std::uint8_t* in, std::size_t count, std::size_t first,
                                  std::uint8_t* out, std::size_t& written) {
  return decode_escape_blocks(in, count, first, out, written);
}

}  // namespace

std::size_t decode_quoted_escapes(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
  // Position by position at both ends, in blocks between.
  auto one_position = [&](std::size_t at, std::size_t& written) {
    const bool consumed = (at >= 1 && count - (at - 1) >= 3 && begins_escape(in + at - 1)) ||
                          (at >= 2 && begins_escape(in + at - 2));
    if (consumed) return;
    if (count - at >= 3 && begins_escape(in + at)) {
      out[written++] = hex_byte(in[at + 1], in[at + 2]);
    } else {
      out[written++] = in[at];
    }
  };
  std::size_t written = 0;
  std::size_t at = 0;
  for (; at < count && at < 2; ++at) one_position(at, written);
  if (at == 2) {
    at = processor_has(Blocks::AVX2) ? decode_escapes_wide(in, count, at, out, written)
                                     : decode_escapes_narrow(in, count, at, out, written);
  }
  for (; at < count; ++at) one_position(at, written);
  return written;
}

std::size_t decode_quoted_text(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
  static const Blocks best = processor_has(Blocks::AVX512) ? Blocks::AVX512
                             : processor_has(Blocks::AVX2) ? Blocks::AVX2
                                                           : Blocks::PLAIN;
  return decode_quoted_text_in(best, in, count, out);
}

std::size_t decode_quoted_text_in(Blocks blocks, const std::uint8_t* in, std::size_t count,
                                  std::uint8_t* out) {
  const bool cr_ends_line = std::memchr(in, '\n', count) == nullptr;
#ifdef KORVEX_WIDE_BYTES
  if (!cr_ends_line && blocks != Blocks::PLAIN) {
    if (const std::optional<std::size_t> written = decode_quoted_lines(blocks, in, count, out)) {
      return *written;
    }
  }
#endif
  // First the soft line breaks go, line by line; then the escapes, over the whole text at once.
  std::vector<std::uint8_t> lines(count);
  std::uint8_t* const joined_lines = lines.data();
  const std::uint8_t line_end = cr_ends_line ? '\r' : '\n';
  std::size_t joined = 0;
  std::size_t at = 0;
  while (at < count) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(in + at, line_end, count - at));
    const std::size_t stop = end != nullptr ? static_cast<std::size_t>(end - in) : count;
    std::size_t content = stop;
    if (!cr_ends_line) {
      while (content > at && in[content - 1] == '\r') --content;
    }
    if (content > at && in[content - 1] == '=') {
      std::memcpy(joined_lines + joined, in + at, content - 1 - at);
      joined += content - 1 - at;
    } else {
      const std::size_t through = end != nullptr ? stop + 1 : stop;
      std::memcpy(joined_lines + joined, in + at, through - at);
      joined += through - at;
    }
    at = end != nullptr ? stop + 1 : count;
  }
  return decode_quoted_escapes(joined_lines, joined, out);
}

bool looks_quoted_printable(const std::uint8_t* in, std::size_t count) {
  if (count > 0 && in[count - 1] == '=') return true;
  for (std::size_t at = 0; at + 2 < count; ++at) {
    if (in[at] == '=' && codec::is_hex_digit(in[at + 1]) && codec::is_hex_digit(in[at + 2])) {
      return true;
    }
  }
  return false;
}

}  // namespace korvex::mailpath
