// The classes of single bytes that lines, names and mail texts are read by: ASCII, its digits and
// letters, hexadecimal digits and their values, the bytes of UTF-8. Header-only, for every layer.
#pragma once

#include <bit>
#include <cstdint>

namespace korvex::codec {

// ASCII: the bytes below ASCII_END. A byte from it on has its 8th bit set, the only one above
// ASCII_BITS.
inline constexpr int ASCII_BITS = 7;
inline constexpr std::uint8_t ASCII_END = 1 << ASCII_BITS;
constexpr bool is_ascii(std::uint8_t byte) { return byte < ASCII_END; }

inline constexpr int DECIMAL_DIGITS = 10;
inline constexpr int LETTERS = 26;
// The two cases of a letter differ in this bit alone, set in the lower case.
inline constexpr std::uint8_t CASE_BIT = 'a' - 'A';
static_assert(std::has_single_bit(CASE_BIT) && ('A' & CASE_BIT) == 0 && ('Z' & CASE_BIT) == 0);

constexpr bool is_digit(std::uint8_t c) {
  return static_cast<std::uint8_t>(c - '0') < DECIMAL_DIGITS;
}
constexpr bool is_lower(std::uint8_t c) { return static_cast<std::uint8_t>(c - 'a') < LETTERS; }
// A lower-case letter in upper case; any other character as it is.
constexpr char to_upper(char c) {
  return is_lower(static_cast<std::uint8_t>(c)) ? static_cast<char>(c - CASE_BIT) : c;
}
static_assert(is_ascii(0x7F) && !is_ascii(0x80) && is_digit('0') && is_digit('9') &&
              !is_digit('/') && !is_digit(':'));
static_assert(to_upper('a') == 'A' && to_upper('z') == 'Z' && to_upper('`') == '`' &&
              to_upper('{') == '{' && to_upper('A') == 'A' && to_upper('\xE9') == '\xE9');

// Hexadecimal digits: the decimal digits, then the first six letters in either case (the byte
// with CASE_BIT set). A digit's value counts on from the first value of its range. Kernels that
// judge many bytes side by side test these ranges as hex_value() does.
struct DigitRange {
  std::uint8_t first;  // the range's first byte
  std::uint8_t count;
  std::uint8_t value;  // the value of `first`
};
inline constexpr DigitRange HEX_DECIMALS{'0', DECIMAL_DIGITS, 0};
inline constexpr DigitRange HEX_LETTERS{'a', 6, DECIMAL_DIGITS};  // with CASE_BIT set
inline constexpr int HEX_DIGIT_BITS = 4;                          // the bits a digit spells
inline constexpr int HEX_BASE = 1 << HEX_DIGIT_BITS;
inline constexpr std::uint8_t NOT_HEX = 0xFF;  // hex_value() of any other byte: at least HEX_BASE
static_assert(HEX_LETTERS.value + HEX_LETTERS.count == HEX_BASE && NOT_HEX >= HEX_BASE);

// The value of a hexadecimal digit, or NOT_HEX. Written without branches, so that the positions
// of a block can be judged side by side.
constexpr std::uint8_t hex_value(std::uint8_t c) {
  const auto decimal = static_cast<std::uint8_t>(c - HEX_DECIMALS.first);
  const auto letter = static_cast<std::uint8_t>((c | CASE_BIT) - HEX_LETTERS.first);
  const auto is_decimal =
      static_cast<std::uint8_t>(-static_cast<std::uint8_t>(decimal < HEX_DECIMALS.count));
  const auto is_letter =
      static_cast<std::uint8_t>(-static_cast<std::uint8_t>(letter < HEX_LETTERS.count));
  return static_cast<std::uint8_t>(((decimal + HEX_DECIMALS.value) & is_decimal) |
                                   ((letter + HEX_LETTERS.value) & is_letter) |
                                   (NOT_HEX & ~(is_decimal | is_letter)));
}
constexpr bool is_hex_digit(std::uint8_t c) { return hex_value(c) != NOT_HEX; }
// The byte that two hexadecimal digits spell, the first one the high bits; both must be digits.
constexpr std::uint8_t hex_byte(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint8_t>(hex_value(high) << HEX_DIGIT_BITS | hex_value(low));
}

// The digits in upper case, by value.
inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
static_assert(sizeof HEX_DIGITS - 1 == HEX_BASE);

namespace detail {
// Every digit of HEX_DIGITS, in both cases, has its value, and exactly those 22 bytes are digits.
constexpr bool hex_digits_hold() {
  int digits = 0;
  for (int byte = 0; byte < 256; ++byte) digits += is_hex_digit(static_cast<std::uint8_t>(byte));
  for (int value = 0; value < HEX_BASE; ++value) {
    const auto digit = static_cast<std::uint8_t>(HEX_DIGITS[value]);
    if (hex_value(digit) != value || hex_value(digit | CASE_BIT) != value) return false;
  }
  return digits == DECIMAL_DIGITS + 2 * HEX_LETTERS.count;
}
}  // namespace detail
static_assert(detail::hex_digits_hold());
static_assert(hex_value('G') == NOT_HEX && hex_value('g') == NOT_HEX && hex_value('@') == NOT_HEX &&
              hex_value('`') == NOT_HEX && hex_value('/') == NOT_HEX && hex_value(':') == NOT_HEX &&
              hex_value('=') == NOT_HEX && hex_value(0xC1) == NOT_HEX &&
              hex_byte('e', '9') == 0xE9);

// UTF-8. A byte of a sequence is known by its high bits: (byte & mask) == tag; the bits below the
// mask carry the code point.
struct Utf8Form {
  std::uint8_t mask;
  std::uint8_t tag;
  constexpr bool holds(std::uint8_t byte) const { return (byte & mask) == tag; }
  constexpr std::uint8_t payload(std::uint8_t byte) const {
    return static_cast<std::uint8_t>(byte & ~mask);
  }
  constexpr int payload_bits() const { return std::countr_zero(mask); }
};
inline constexpr Utf8Form UTF8_CONTINUATION{0xC0, 0x80};                         // 10xxxxxx
inline constexpr Utf8Form UTF8_LEAD_OF_TWO{0xE0, 0xC0};                          // 110xxxxx
inline constexpr Utf8Form UTF8_LEAD_OF_THREE{0xF0, 0xE0};                        // 1110xxxx
inline constexpr int UTF8_CONTINUATION_BITS = UTF8_CONTINUATION.payload_bits();  // 6

// The first code point of each length: one byte holds ASCII, two bytes 5 + 6 bits, three 4 + 12.
inline constexpr std::uint32_t UTF8_TWO_BYTES_FROM = ASCII_END;
inline constexpr std::uint32_t UTF8_THREE_BYTES_FROM =
    1u << (UTF8_LEAD_OF_TWO.payload_bits() + UTF8_CONTINUATION_BITS);
inline constexpr std::uint32_t UTF8_FOUR_BYTES_FROM =
    1u << (UTF8_LEAD_OF_THREE.payload_bits() + 2 * UTF8_CONTINUATION_BITS);
static_assert(UTF8_CONTINUATION_BITS == 6 && UTF8_THREE_BYTES_FROM == 0x800 &&
              UTF8_FOUR_BYTES_FROM == 0x10000);

// The surrogates, which UTF-16 pairs: no characters.
inline constexpr std::uint32_t SURROGATES_FROM = 0xD800;
inline constexpr std::uint32_t SURROGATES_END = 0xE000;
constexpr bool is_surrogate(std::uint32_t code_point) {
  return code_point >= SURROGATES_FROM && code_point < SURROGATES_END;
}

constexpr bool is_utf8_continuation(std::uint8_t byte) { return UTF8_CONTINUATION.holds(byte); }

// The first byte of the UTF-8 form of `code_point` (below UTF8_FOUR_BYTES_FROM).
constexpr std::uint8_t utf8_lead_byte(std::uint32_t code_point) {
  if (code_point < UTF8_TWO_BYTES_FROM) return static_cast<std::uint8_t>(code_point);
  if (code_point < UTF8_THREE_BYTES_FROM) {
    return static_cast<std::uint8_t>(UTF8_LEAD_OF_TWO.tag | code_point >> UTF8_CONTINUATION_BITS);
  }
  return static_cast<std::uint8_t>(UTF8_LEAD_OF_THREE.tag |
                                   code_point >> 2 * UTF8_CONTINUATION_BITS);
}
// The continuation byte of the UTF-8 form of `code_point` that carries its bits from `shift` up:
// 0 for the last byte, UTF8_CONTINUATION_BITS for the one before it.
constexpr std::uint8_t utf8_continuation_byte(std::uint32_t code_point, int shift) {
  return static_cast<std::uint8_t>(
      UTF8_CONTINUATION.tag |
      UTF8_CONTINUATION.payload(static_cast<std::uint8_t>(code_point >> shift)));
}

// The leads of two bytes in the shortest form: 0xC0 and 0xC1 would spell ASCII again.
inline constexpr std::uint8_t UTF8_FIRST_LEAD_OF_TWO = utf8_lead_byte(UTF8_TWO_BYTES_FROM);
inline constexpr std::uint8_t UTF8_LAST_LEAD_OF_TWO = utf8_lead_byte(UTF8_THREE_BYTES_FROM - 1);
// Of three bytes the lead alone does not tell: after UTF8_OVERLONG_LEAD the second byte is at
// least UTF8_SECOND_SPLIT (below it the form is overlong), after UTF8_SURROGATE_LEAD below it (from
// it on the sequence spells a surrogate).
inline constexpr std::uint8_t UTF8_OVERLONG_LEAD = utf8_lead_byte(UTF8_THREE_BYTES_FROM);
inline constexpr std::uint8_t UTF8_SURROGATE_LEAD = utf8_lead_byte(SURROGATES_FROM);
inline constexpr std::uint8_t UTF8_SECOND_SPLIT =
    utf8_continuation_byte(UTF8_THREE_BYTES_FROM, UTF8_CONTINUATION_BITS);
static_assert(UTF8_SECOND_SPLIT == utf8_continuation_byte(SURROGATES_FROM, UTF8_CONTINUATION_BITS));
static_assert(UTF8_FIRST_LEAD_OF_TWO == 0xC2 && UTF8_LAST_LEAD_OF_TWO == 0xDF &&
              UTF8_OVERLONG_LEAD == 0xE0 && UTF8_SURROGATE_LEAD == 0xED &&
              UTF8_SECOND_SPLIT == 0xA0);

constexpr bool is_utf8_lead_of_two(std::uint8_t byte) {
  return static_cast<std::uint8_t>(byte - UTF8_FIRST_LEAD_OF_TWO) <=
         UTF8_LAST_LEAD_OF_TWO - UTF8_FIRST_LEAD_OF_TWO;
}

// Whether `b0` and `b1` are a valid sequence of two bytes, and `b0` to `b2` one of three (neither
// overlong nor a surrogate). Written without branches, so that the positions of a block can be
// judged side by side.
constexpr bool is_utf8_two(std::uint8_t b0, std::uint8_t b1) {
  return static_cast<std::uint8_t>(is_utf8_lead_of_two(b0)) &
         static_cast<std::uint8_t>(is_utf8_continuation(b1));
}
constexpr bool is_utf8_three(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  const auto second_low = static_cast<std::uint8_t>(b1 < UTF8_SECOND_SPLIT);
  return static_cast<std::uint8_t>(UTF8_LEAD_OF_THREE.holds(b0)) &
         static_cast<std::uint8_t>(is_utf8_continuation(b1)) &
         static_cast<std::uint8_t>(is_utf8_continuation(b2)) &
         static_cast<std::uint8_t>(
             !(static_cast<std::uint8_t>(b0 == UTF8_OVERLONG_LEAD) & second_low)) &
         static_cast<std::uint8_t>(
             !(static_cast<std::uint8_t>(b0 == UTF8_SURROGATE_LEAD) & (second_low ^ 1)));
}

// The code point that a sequence of two bytes, or of three, spells.
constexpr std::uint32_t utf8_code_point(std::uint8_t b0, std::uint8_t b1) {
  return std::uint32_t{UTF8_LEAD_OF_TWO.payload(b0)} << UTF8_CONTINUATION_BITS |
         UTF8_CONTINUATION.payload(b1);
}
constexpr std::uint32_t utf8_code_point(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  return std::uint32_t{UTF8_LEAD_OF_THREE.payload(b0)} << 2 * UTF8_CONTINUATION_BITS |
         std::uint32_t{UTF8_CONTINUATION.payload(b1)} << UTF8_CONTINUATION_BITS |
         UTF8_CONTINUATION.payload(b2);
}

static_assert(is_utf8_two(0xC3, 0xA9) && utf8_code_point(0xC3, 0xA9) == 0xE9 &&
              !is_utf8_two(0xC1, 0xBF) && !is_utf8_two(0xC3, 0x29));
static_assert(is_utf8_three(0xE2, 0x82, 0xAC) && utf8_code_point(0xE2, 0x82, 0xAC) == 0x20AC &&
              !is_utf8_three(0xE0, 0x9F, 0xBF) && is_utf8_three(0xE0, 0xA0, 0x80) &&
              !is_utf8_three(0xED, 0xA0, 0x80) && is_utf8_three(0xED, 0x9F, 0xBF) &&
              !is_utf8_three(0xF0, 0x9F, 0x98));
static_assert(utf8_lead_byte(0x20AC) == 0xE2 && utf8_continuation_byte(0x20AC, 6) == 0x82 &&
              utf8_continuation_byte(0x20AC, 0) == 0xAC && utf8_lead_byte(0xE9) == 0xC3 &&
              utf8_lead_byte('A') == 'A');

}  // namespace korvex::codec
