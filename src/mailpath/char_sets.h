// The 8-bit character sets whose text a mail path may have converted to UTF-8, and the way back
// from UTF-8 to their bytes, as the system converts them (platform/code_points.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mailpath/blocks.h"

namespace korvex::mailpath {

// The sets that gateways and mail clients take part files to be in, in the order in which they
// are tried: where two sets restore as many lines, the earlier one is named.
enum class CharSet : std::uint8_t {
  LATIN_1,       // ISO-8859-1: every byte is its own code point
  WINDOWS_1252,  // Latin-1 with printable characters in 0x80-0x9F
  CP437,         // the PC's code page, whose box-drawing characters the alphabet shows
  CP850,         // the PC's Western European code page
};
inline constexpr std::array<CharSet, 4> CHAR_SETS = {CharSet::LATIN_1, CharSet::WINDOWS_1252,
                                                     CharSet::CP437, CharSet::CP850};
inline constexpr std::size_t CHAR_SET_COUNT = CHAR_SETS.size();

// The set's name as the messages give it ("Windows-1252").
std::string_view char_set_name(CharSet set);
// The set's name as the C library's iconv knows it ("CP1252").
const char* iconv_name(CharSet set);
// The number of the set's code page on Windows (1252).
unsigned code_page(CharSet set);

// The UTF-8 form of the 8-bit bytes of one set, and back. Built once per run from the system's
// conversion of each of the set's 256 bytes: glibc's iconv converts a part file several times
// slower than the whole decoding of it, so its answers are kept by code point and a line is
// decoded by looking them up.
class CharSetDecoder {
 public:
  // The decoder of `set`; none when the system cannot convert the set. A byte that the set
  // leaves undefined (five of Windows-1252 for glibc's iconv) stands for the code point of its
  // own value, as web browsers, many gateways and Windows convert it.
  static std::optional<CharSetDecoder> make(CharSet set);

  CharSet set() const { return set_; }

  // The code point that `byte` of the set stands for.
  std::uint32_t code_point_of(std::uint8_t byte) const { return code_point_of_[byte]; }

  // The byte that `code_point` stands for in the set, or -1 when the set has none.
  int byte_of(std::uint32_t code_point) const {
    return code_point < byte_of_.size() ? byte_of_[code_point] : -1;
  }

  // Whether decode_in() can use `blocks`: the processor has them, and for AVX-512 the set's
  // characters lie on at most MAX_PAGES pages.
  bool can_decode_in(Blocks blocks) const;

  // The set's characters beyond ASCII lie on a few pages of 128 code points: those whose UTF-8
  // sequences share all bytes but the last and all bits but the lowest of the one before it. A
  // page holds the byte of each of its code points (or the first byte of its sequence, where the
  // set has none), by that bit and the last byte's low 6 bits.
  struct Page {
    std::uint8_t lead = 0;    // for two-byte sequences without its lowest bit
    std::uint8_t second = 0;  // for a page of three-byte sequences, without its lowest bit;
                              // 0 for two bytes
    std::array<std::uint8_t, 128> bytes{};
  };
  static constexpr std::size_t MAX_PAGES = 16;  // more would cost the paged blocks their speed

  // Decodes the `count` bytes of UTF-8 text at `in` into `out` (room for `count` bytes) and
  // returns the number of bytes written. A character that the set does not hold becomes the
  // first byte of its sequence (the line keeps its length, and a bit-error repair may put it
  // right); a byte that begins no valid sequence is copied as it is: such a line stays damaged,
  // and the repairs judge it. Line ends pass unchanged, so a whole file can be decoded at once.
  // Sixteen or more bytes are decoded in blocks whose positions are judged side by side.
  std::size_t decode(const std::uint8_t* in, std::size_t count, std::uint8_t* out) const {
    return decode_in(best_blocks_, in, count, out);
  }
  // The same in the given blocks, which the decoder must be able to use.
  std::size_t decode_in(Blocks blocks, const std::uint8_t* in, std::size_t count,
                        std::uint8_t* out) const;

  // The same, sequence after sequence: the plain form, for short lines and the tests.
  std::size_t decode_plainly(const std::uint8_t* in, std::size_t count, std::uint8_t* out) const;

 private:
  explicit CharSetDecoder(CharSet set);
  void make_pages();
  CharSet set_;
  Blocks best_blocks_ = Blocks::PLAIN;
  std::array<std::uint32_t, 256> code_point_of_{};
  std::vector<Page> pages_;            // empty when the set needs more than MAX_PAGES
  std::vector<std::int16_t> byte_of_;  // by code point, below 0x10000; -1 where the set has none
  // What a position of the text gives, by the index that its bytes make: a code point below
  // 0x10000 gives its byte in the set, or the first byte of its sequence where the set has none;
  // RAW_INDEX + b gives b, a byte that begins no sequence.
  std::vector<std::uint8_t> output_of_;
};

// The code point that the UTF-8 sequence at `in` (`count` bytes available) begins with, and its
// length; length 0 when no valid sequence of at most three bytes begins there: an overlong form
// or a surrogate is none either, and a single-byte set holds no character beyond the first
// 65,536 code points.
struct Utf8Sequence {
  std::uint32_t code_point = 0;
  int length = 0;
};
Utf8Sequence utf8_sequence_at(const std::uint8_t* in, std::size_t count);

// True when `bytes` ends with the first bytes of a sequence of two or three bytes, without the
// rest of it: a text cut inside a character.
bool ends_inside_sequence(std::span<const std::uint8_t> bytes);

}  // namespace korvex::mailpath
