// Character sets as the system converts them: each set's 256 bytes converted once, kept by code
// point, and lines of UTF-8 decoded back to the set's bytes with them.
#include "mailpath/char_sets.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <span>

#include "codec/char_classes.h"
#include "platform/code_points.h"

namespace korvex::mailpath {

namespace {

using codec::is_utf8_continuation;
using codec::utf8_code_point;

// What sequences of up to three bytes spell.
constexpr std::uint32_t CODE_POINTS = codec::UTF8_FOUR_BYTES_FROM;
constexpr int BYTE_VALUES = 256;
// The surrogates are no characters: their indexes stand for the bytes copied as they are, a byte
// beyond ASCII at RAW_INDEX + its value.
constexpr std::uint32_t RAW_INDEX = codec::SURROGATES_FROM;
static_assert(RAW_INDEX + BYTE_VALUES <= codec::SURROGATES_END);

// A page is found by the bytes of a sequence without the lowest bit of the one before the last,
// and read at that bit and the code point's bits in the last byte.
constexpr std::uint32_t PAGE_CODE_POINTS = 1u << (codec::UTF8_CONTINUATION_BITS + 1);
constexpr std::uint8_t PAGE_BITS_MASK = 0xFE;
static_assert(CharSetDecoder::Page{}.bytes.size() == PAGE_CODE_POINTS);

// Whether a valid sequence of two or three bytes begins at `p` (with the bytes after it there).
// A position is judged by itself and its neighbours alone: the continuation bytes of a sequence
// that begins one or two positions before go into that one's character, every other position
// gives one byte. That is what decoding sequence after sequence gives, since a continuation byte
// never begins a sequence; so positions can be judged side by side.
inline std::uint8_t begins_two(const std::uint8_t* p) { return codec::is_utf8_two(p[0], p[1]); }
inline std::uint8_t begins_three(const std::uint8_t* p) {
  return codec::is_utf8_three(p[0], p[1], p[2]);
}

// The index into output_of_ of the position at `p`, which begins a sequence of two bytes, of
// three, or none.
inline std::uint16_t index_at(const std::uint8_t* p, std::uint8_t two, std::uint8_t three) {
  const auto code_two = static_cast<std::uint16_t>(utf8_code_point(p[0], p[1]));
  const auto code_three = static_cast<std::uint16_t>(utf8_code_point(p[0], p[1], p[2]));
  // A byte beyond ASCII has its 8th bit set.
  const auto raw = static_cast<std::uint16_t>(p[0] | (p[0] >> codec::ASCII_BITS) * RAW_INDEX);
  const auto mask_two = static_cast<std::uint16_t>(-two);
  const auto mask_three = static_cast<std::uint16_t>(-three);
  return static_cast<std::uint16_t>((code_two & mask_two) | (code_three & mask_three) |
                                    (raw & ~(mask_two | mask_three)));
}

// The positions from `first` on, in blocks of BLOCK, while the bytes a block looks at (two before
// it, two after it) are there; returns the position where it stopped. `at` counts the bytes
// written.
constexpr std::size_t BLOCK = 64;
[[gnu::always_inline]] inline std::size_t decode_blocks(const std::uint8_t* __restrict in,
                                                        std::size_t count, std::size_t first,
                                                        const std::uint8_t* __restrict output_of,
                                                        std::uint8_t* __restrict out,
                                                        std::size_t& written_so_far) {
  std::size_t written = written_so_far;
  std::size_t block = first;
  for (; block + BLOCK + 2 <= count; block += BLOCK) {
    std::uint8_t two[BLOCK + 2];
    std::uint8_t three[BLOCK + 2];
    for (std::size_t j = 0; j < BLOCK + 2; ++j) {  // positions block - 2 onwards
      two[j] = begins_two(in + block - 2 + j);
      three[j] = begins_three(in + block - 2 + j);
    }
    std::uint16_t index[BLOCK];
    std::uint8_t keep[BLOCK];
    for (std::size_t j = 0; j < BLOCK; ++j) {
      index[j] = index_at(in + block + j, two[j + 2], three[j + 2]);
      keep[j] = static_cast<std::uint8_t>(1 ^ (two[j + 1] | three[j + 1] | three[j]));
    }
    // Every position is written; the next one overwrites it unless it is kept.
    for (std::size_t j = 0; j < BLOCK; ++j) {
      out[written] = output_of[index[j]];
      written += keep[j];
    }
  }
  written_so_far = written;
  return block;
}

[[gnu::target("avx2")]] std::size_t decode_blocks_wide(const std::uint8_t* in, std::size_t count,
                                                       std::size_t first,
                                                       const std::uint8_t* output_of,
                                                       std::uint8_t* out, std::size_t& written) {
  return decode_blocks(in, count, first, output_of, out, written);
}

std::size_t decode_blocks_narrow(const std::uint8_t* in, std::size_t count, std::size_t first,
                                 const std::uint8_t* output_of, std::uint8_t* out,
                                 std::size_t& written) {
  return decode_blocks(in, count, first, output_of, out, written);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KORVEX_PAGED_BLOCKS 1
#define PAGED_TARGET gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2")

// The bits of a continuation byte that carry the code point, and how many.
constexpr std::uint8_t CONTINUATION_PAYLOAD = codec::UTF8_CONTINUATION.payload(0xFF);
constexpr int CONTINUATION_BITS = codec::UTF8_CONTINUATION_BITS;

// 0xFF.. where a <= b, unsigned, as a mask of 64 bits.
[[PAGED_TARGET]] inline __mmask64 paged_at_most(__m512i a, std::uint8_t b) {
  return _mm512_cmple_epu8_mask(a, _mm512_set1_epi8(static_cast<char>(b)));
}
// Where the bytes have `form`.
[[PAGED_TARGET]] inline __mmask64 paged_holds(__m512i a, codec::Utf8Form form) {
  return _mm512_cmpeq_epi8_mask(_mm512_and_si512(a, _mm512_set1_epi8(static_cast<char>(form.mask))),
                                _mm512_set1_epi8(static_cast<char>(form.tag)));
}
[[PAGED_TARGET]] inline __mmask64 paged_equal(__m512i a, std::uint8_t value) {
  return _mm512_cmpeq_epi8_mask(a, _mm512_set1_epi8(static_cast<char>(value)));
}
// begins_two() and begins_three() at 64 positions, from the bytes there and the two after each,
// as codec::is_utf8_two() and is_utf8_three() judge them.
[[PAGED_TARGET]] inline __mmask64 paged_two(__m512i b0, __m512i b1) {
  using codec::UTF8_FIRST_LEAD_OF_TWO;
  using codec::UTF8_LAST_LEAD_OF_TWO;
  return paged_at_most(
             _mm512_sub_epi8(b0, _mm512_set1_epi8(static_cast<char>(UTF8_FIRST_LEAD_OF_TWO))),
             UTF8_LAST_LEAD_OF_TWO - UTF8_FIRST_LEAD_OF_TWO) &
         paged_holds(b1, codec::UTF8_CONTINUATION);
}
[[PAGED_TARGET]] inline __mmask64 paged_three(__m512i b0, __m512i b1, __m512i b2) {
  const __mmask64 form = paged_holds(b0, codec::UTF8_LEAD_OF_THREE) &
                         paged_holds(b1, codec::UTF8_CONTINUATION) &
                         paged_holds(b2, codec::UTF8_CONTINUATION);
  const __mmask64 b1_low = paged_at_most(b1, codec::UTF8_SECOND_SPLIT - 1);
  const __mmask64 overlong = paged_equal(b0, codec::UTF8_OVERLONG_LEAD) & b1_low;
  const __mmask64 surrogate = paged_equal(b0, codec::UTF8_SURROGATE_LEAD) & ~b1_low;
  return form & ~(overlong | surrogate);
}

// The blocks 64 positions at a time: every position gives its own byte, unless it begins a valid
// sequence on one of the set's pages, whose table gives the byte by the sequence's last byte; a
// sequence on no page stands for a character the set lacks and gives its first byte too. The
// kept positions are packed with one instruction.
[[PAGED_TARGET]] std::size_t decode_blocks_paged(const std::uint8_t* in, std::size_t count,
                                                 std::size_t first,
                                                 std::span<const CharSetDecoder::Page> pages,
                                                 std::uint8_t* out, std::size_t& written) {
  constexpr std::size_t WIDE = 64;
  std::size_t block = first;
  for (; block + WIDE + 2 <= count; block += WIDE) {
    const std::uint8_t* p = in + block;
    const __m512i before2 = _mm512_loadu_si512(p - 2);
    const __m512i before1 = _mm512_loadu_si512(p - 1);
    const __m512i c0 = _mm512_loadu_si512(p);
    const __m512i c1 = _mm512_loadu_si512(p + 1);
    const __m512i c2 = _mm512_loadu_si512(p + 2);
    const __mmask64 two = paged_two(c0, c1);
    const __mmask64 three = paged_three(c0, c1, c2);
    const __mmask64 consumed =
        paged_two(before1, c0) | paged_three(before1, c0, c1) | paged_three(before2, before1, c0);
    // The index into a page: the lowest bit of the byte before the last, and the bits of the
    // code point that the last byte carries.
    const __m512i last_bits = _mm512_set1_epi8(static_cast<char>(CONTINUATION_PAYLOAD));
    const __m512i low_bit = _mm512_set1_epi8(1);
    const __m512i index_two =
        _mm512_or_si512(_mm512_and_si512(c1, last_bits),
                        _mm512_slli_epi16(_mm512_and_si512(c0, low_bit), CONTINUATION_BITS));
    const __m512i index_three =
        _mm512_or_si512(_mm512_and_si512(c2, last_bits),
                        _mm512_slli_epi16(_mm512_and_si512(c1, low_bit), CONTINUATION_BITS));
    const __m512i high_bits = _mm512_set1_epi8(static_cast<char>(PAGE_BITS_MASK));
    const __m512i c0_high = _mm512_and_si512(c0, high_bits);
    const __m512i c1_high = _mm512_and_si512(c1, high_bits);
    __m512i values = c0;
    for (const CharSetDecoder::Page& page : pages) {
      const __m512i first_half = _mm512_loadu_si512(page.bytes.data());
      const __m512i second_half = _mm512_loadu_si512(page.bytes.data() + 64);
      if (page.second == 0) {
        const __mmask64 on_page = two & paged_equal(c0_high, page.lead);
        values = _mm512_mask_blend_epi8(
            on_page, values, _mm512_permutex2var_epi8(first_half, index_two, second_half));
      } else {
        const __mmask64 on_page =
            three & paged_equal(c0, page.lead) & paged_equal(c1_high, page.second);
        values = _mm512_mask_blend_epi8(
            on_page, values, _mm512_permutex2var_epi8(first_half, index_three, second_half));
      }
    }
    const __mmask64 keep = ~consumed;
    _mm512_storeu_si512(out + written, _mm512_maskz_compress_epi8(keep, values));
    written += static_cast<std::size_t>(__builtin_popcountll(keep));
  }
  return block;
}

#endif

}  // namespace

std::string_view char_set_name(CharSet set) {
  switch (set) {
    case CharSet::LATIN_1:
      return "Latin-1";
    case CharSet::WINDOWS_1252:
      return "Windows-1252";
    case CharSet::CP437:
      return "CP437";
    case CharSet::CP850:
      return "CP850";
  }
  return "?";
}

const char* iconv_name(CharSet set) {
  switch (set) {
    case CharSet::LATIN_1:
      return "ISO-8859-1";
    case CharSet::WINDOWS_1252:
      return "CP1252";
    case CharSet::CP437:
      return "CP437";
    case CharSet::CP850:
      return "CP850";
  }
  return "";
}

unsigned code_page(CharSet set) {
  switch (set) {
    case CharSet::LATIN_1:
      return 28591;
    case CharSet::WINDOWS_1252:
      return 1252;
    case CharSet::CP437:
      return 437;
    case CharSet::CP850:
      return 850;
  }
  return 0;
}

Utf8Sequence utf8_sequence_at(const std::uint8_t* in, std::size_t count) {
  if (count == 0) return {};
  const std::uint8_t lead = in[0];
  if (codec::is_ascii(lead)) return {lead, 1};
  if (codec::is_utf8_lead_of_two(lead)) {
    if (count < 2 || !is_utf8_continuation(in[1])) return {};
    return {utf8_code_point(lead, in[1]), 2};
  }
  if (codec::UTF8_LEAD_OF_THREE.holds(lead)) {
    if (count < 3 || !is_utf8_continuation(in[1]) || !is_utf8_continuation(in[2])) return {};
    const std::uint32_t code_point = utf8_code_point(lead, in[1], in[2]);
    // An overlong form, which no encoder writes, or a surrogate, which is no character.
    if (code_point < codec::UTF8_THREE_BYTES_FROM || codec::is_surrogate(code_point)) return {};
    return {code_point, 3};
  }
  return {};
}

bool ends_inside_sequence(std::span<const std::uint8_t> bytes) {
  // The last byte that is no continuation byte, within the last three.
  std::size_t continuations = 0;
  while (continuations < bytes.size() && continuations < 3 &&
         is_utf8_continuation(bytes[bytes.size() - 1 - continuations])) {
    ++continuations;
  }
  if (continuations == bytes.size()) return false;
  const std::uint8_t lead = bytes[bytes.size() - 1 - continuations];
  const std::size_t needed = codec::is_utf8_lead_of_two(lead)        ? 1
                             : codec::UTF8_LEAD_OF_THREE.holds(lead) ? 2
                                                                     : 0;
  return continuations < needed;
}

CharSetDecoder::CharSetDecoder(CharSet set) : set_(set), byte_of_(CODE_POINTS, -1) {}

bool CharSetDecoder::can_decode_in(Blocks blocks) const {
  switch (blocks) {
    case Blocks::AVX512:
      return !pages_.empty() && processor_has(blocks);
    case Blocks::AVX2:
    case Blocks::PLAIN:
      return processor_has(blocks);
  }
  return false;
}

std::optional<CharSetDecoder> CharSetDecoder::make(CharSet set) {
  const std::optional<platform::ByteCodePoints> code_points =
      platform::byte_code_points({iconv_name(set), code_page(set)});
  if (!code_points) return std::nullopt;
  CharSetDecoder decoder(set);
  for (int value = 0; value < BYTE_VALUES; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    const std::int32_t converted = (*code_points)[byte];
    // An undefined byte: its own value.
    const std::uint32_t code_point =
        converted == platform::UNDEFINED_BYTE ? byte : static_cast<std::uint32_t>(converted);
    decoder.code_point_of_[byte] = code_point;
    // A character that no sequence of three bytes spells has no way back.
    if (code_point >= CODE_POINTS || codec::is_surrogate(code_point)) {
      continue;
    }
    // Two bytes of one code point would make the way back ambiguous; the first one stays.
    if (decoder.byte_of_[code_point] < 0) decoder.byte_of_[code_point] = byte;
  }
  decoder.output_of_.resize(CODE_POINTS);
  for (std::uint32_t code_point = 0; code_point < CODE_POINTS; ++code_point) {
    const int byte = decoder.byte_of_[code_point];
    decoder.output_of_[code_point] =
        byte >= 0 ? static_cast<std::uint8_t>(byte) : codec::utf8_lead_byte(code_point);
  }
  for (int byte = codec::ASCII_END; byte < BYTE_VALUES; ++byte) {
    decoder.output_of_[RAW_INDEX + static_cast<std::uint32_t>(byte)] =
        static_cast<std::uint8_t>(byte);
  }
  decoder.make_pages();
  for (const Blocks blocks : ALL_BLOCKS) {
    if (decoder.can_decode_in(blocks)) {
      decoder.best_blocks_ = blocks;
      break;
    }
  }
  return decoder;
}

void CharSetDecoder::make_pages() {
  // The paged blocks give a position that begins no sequence its own byte: ASCII must be itself.
  for (std::uint32_t code_point = 0; code_point < codec::ASCII_END; ++code_point) {
    if (output_of_[code_point] != code_point) return;
  }
  for (std::uint32_t code_point = codec::ASCII_END; code_point < CODE_POINTS; ++code_point) {
    if (byte_of_[code_point] < 0) continue;
    Page page;
    if (code_point < codec::UTF8_THREE_BYTES_FROM) {
      page.lead = static_cast<std::uint8_t>(codec::utf8_lead_byte(code_point) & PAGE_BITS_MASK);
    } else {
      page.lead = codec::utf8_lead_byte(code_point);
      page.second = static_cast<std::uint8_t>(
          codec::utf8_continuation_byte(code_point, codec::UTF8_CONTINUATION_BITS) &
          PAGE_BITS_MASK);
    }
    const auto same = [&page](const Page& other) {
      return other.lead == page.lead && other.second == page.second;
    };
    if (std::any_of(pages_.begin(), pages_.end(), same)) continue;
    if (pages_.size() == MAX_PAGES) {
      pages_.clear();
      return;
    }
    const std::uint32_t first = code_point & ~(PAGE_CODE_POINTS - 1);
    for (std::uint32_t low = 0; low < PAGE_CODE_POINTS; ++low) {
      page.bytes[low] = output_of_[first | low];
    }
    pages_.push_back(page);
  }
}

std::size_t CharSetDecoder::decode_plainly(const std::uint8_t* in, std::size_t count,
                                           std::uint8_t* out) const {
  std::size_t written = 0;
  std::size_t at = 0;
  while (at < count) {
    const Utf8Sequence sequence = utf8_sequence_at(in + at, count - at);
    if (sequence.length == 0) {
      out[written++] = in[at++];
      continue;
    }
    const int byte = byte_of_[sequence.code_point];
    out[written++] = byte >= 0 ? static_cast<std::uint8_t>(byte) : in[at];
    at += static_cast<std::size_t>(sequence.length);
  }
  return written;
}

std::size_t CharSetDecoder::decode_in(Blocks blocks, const std::uint8_t* in, std::size_t count,
                                      std::uint8_t* out) const {
  // The first two positions and those after the last block are judged one by one, as a block
  // judges its positions, with the neighbours that are there.
  auto one_position = [&](std::size_t at, std::size_t& written) {
    const std::size_t left = count - at;
    const std::uint8_t two = left >= 2 ? begins_two(in + at) : 0;
    const std::uint8_t three = left >= 3 ? begins_three(in + at) : 0;
    const bool consumed = (at >= 1 && count - (at - 1) >= 2 && begins_two(in + at - 1)) ||
                          (at >= 1 && count - (at - 1) >= 3 && begins_three(in + at - 1)) ||
                          (at >= 2 && begins_three(in + at - 2));
    if (consumed) return;
    const Utf8Sequence sequence =
        two != 0 || three != 0 ? utf8_sequence_at(in + at, left) : Utf8Sequence{};
    const std::uint32_t index = sequence.length > 0
                                    ? sequence.code_point
                                    : in[at] | (in[at] >> codec::ASCII_BITS) * RAW_INDEX;
    out[written++] = output_of_[index];
  };
  std::size_t written = 0;
  std::size_t at = 0;
  for (; at < count && at < 2; ++at) one_position(at, written);
  if (at == 2) {
    switch (blocks) {
      case Blocks::AVX512:
#ifdef KORVEX_PAGED_BLOCKS
        at = decode_blocks_paged(in, count, at, pages_, out, written);
        break;
#endif
      case Blocks::AVX2:
        at = decode_blocks_wide(in, count, at, output_of_.data(), out, written);
        break;
      case Blocks::PLAIN:
        at = decode_blocks_narrow(in, count, at, output_of_.data(), out, written);
        break;
    }
  }
  for (; at < count; ++at) one_position(at, written);
  return written;
}

}  // namespace korvex::mailpath
