// A small reader of blank-separated fields in the text of a received line (header, request).
// It reads words and numbers like a scanf format would, but with a defined result for any input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/char_classes.h"

namespace korvex::parts {

// Reads fields from `text` front to back. Each call either consumes its field and returns true,
// or consumes what it looked at and returns false; callers stop at the first false, so fields
// that did not parse keep the values they had.
//
// Numbers: white space is skipped, then an optional sign and at least one digit, all within the
// width (0 = any number of characters). A value that exceeds `max` reads as `max` (saturation,
// whatever the sign); otherwise a minus sign negates it modulo 2^32 and the result is cut to the
// field's width by the caller. No "0x" prefix is taken: the writers never produce one, so "0x1F"
// reads as 0 and the next field fails at the "x".
class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : text_(text) {}

  // The blank of a format: skips any run of white space, possibly empty.
  void skip_blanks() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }

  // Literal characters: each must be the next one (no white space is skipped).
  bool literal(std::string_view expected) {
    for (char c : expected) {
      if (pos_ >= text_.size() || text_[pos_] != c) return false;
      ++pos_;
    }
    return true;
  }

  // A word ("%Ns"): skips white space, then takes 1 to `width` characters up to the next blank.
  bool word(std::size_t width, std::string& out) {
    skip_blanks();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && pos_ - start < width && !is_space(text_[pos_])) ++pos_;
    if (pos_ == start) return false;
    out.assign(text_.substr(start, pos_ - start));
    return true;
  }

  // A number in `base` 10 or 16 ("%Nd", "%Nu", "%Nx"), saturated at `max`.
  bool number(int base, std::size_t width, std::uint32_t max, std::uint32_t& out) {
    skip_blanks();
    const std::size_t end = width == 0 || text_.size() - pos_ < width ? text_.size() : pos_ + width;
    bool negative = false;
    if (pos_ < end && (text_[pos_] == '+' || text_[pos_] == '-')) {
      negative = text_[pos_] == '-';
      ++pos_;
    }
    std::uint64_t value = 0;
    bool any = false;
    while (pos_ < end) {
      const int digit = digit_value(text_[pos_], base);
      if (digit < 0) break;
      value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
      if (value > max) value = std::uint64_t{max} + 1;  // stays saturated, never overflows
      any = true;
      ++pos_;
    }
    if (!any) return false;
    if (value > max) {
      out = max;
    } else {
      const auto v = static_cast<std::uint32_t>(value);
      out = negative ? 0u - v : v;
    }
    return true;
  }

  std::size_t position() const { return pos_; }

 private:
  static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  // The value of a digit of `base` (10 or 16), or -1.
  static int digit_value(char c, int base) {
    const std::uint8_t value = codec::hex_value(static_cast<std::uint8_t>(c));
    return value < base ? value : -1;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace korvex::parts
