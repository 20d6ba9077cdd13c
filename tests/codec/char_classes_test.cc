// The byte classes against the C library's in the "C" locale, for every byte, and the UTF-8 forms
// against their code points: every form of at most three bytes read back, every other refused.
#include "codec/char_classes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace korvex::codec {
namespace {

TEST(CharClasses, EveryByteAsTheCLibraryClassesIt) {
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    EXPECT_EQ(is_digit(byte), std::isdigit(value) != 0) << value;
    EXPECT_EQ(is_hex_digit(byte), std::isxdigit(value) != 0) << value;
    EXPECT_EQ(static_cast<unsigned char>(to_upper(static_cast<char>(byte))), std::toupper(value))
        << value;
    if (std::isxdigit(value) != 0) {
      const char digit[2] = {static_cast<char>(byte), '\0'};
      EXPECT_EQ(hex_value(byte), std::strtol(digit, nullptr, 16)) << value;
    } else {
      EXPECT_EQ(hex_value(byte), NOT_HEX) << value;
    }
  }
}

// The bytes of the form of every code point below U+10000 that is no surrogate, as the encoder
// writes them; a surrogate's form is refused.
TEST(CharClasses, EveryCodePointOfAtMostThreeBytesReadsBack) {
  for (std::uint32_t code_point = UTF8_TWO_BYTES_FROM; code_point < UTF8_FOUR_BYTES_FROM;
       ++code_point) {
    const std::uint8_t lead = utf8_lead_byte(code_point);
    const std::uint8_t last = utf8_continuation_byte(code_point, 0);
    if (code_point < UTF8_THREE_BYTES_FROM) {
      ASSERT_TRUE(is_utf8_lead_of_two(lead)) << code_point;
      ASSERT_TRUE(is_utf8_two(lead, last)) << code_point;
      ASSERT_EQ(utf8_code_point(lead, last), code_point);
      continue;
    }
    const std::uint8_t second = utf8_continuation_byte(code_point, UTF8_CONTINUATION_BITS);
    ASSERT_EQ(is_utf8_three(lead, second, last), !is_surrogate(code_point)) << code_point;
    ASSERT_EQ(utf8_code_point(lead, second, last), code_point);
  }
}

// A sequence is valid exactly when it is the shortest form of the code point it spells.
TEST(CharClasses, EveryOtherSequenceIsRefused) {
  for (int b0 = 0; b0 < 256; ++b0) {
    for (int b1 = 0; b1 < 256; ++b1) {
      const auto lead = static_cast<std::uint8_t>(b0);
      const auto second = static_cast<std::uint8_t>(b1);
      const std::uint32_t two = utf8_code_point(lead, second);
      const bool shortest_two = two >= UTF8_TWO_BYTES_FROM && two < UTF8_THREE_BYTES_FROM &&
                                utf8_lead_byte(two) == lead &&
                                utf8_continuation_byte(two, 0) == second;
      ASSERT_EQ(is_utf8_two(lead, second), shortest_two) << b0 << " " << b1;
      for (const std::uint8_t last : {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xFF}) {
        const std::uint32_t three = utf8_code_point(lead, second, last);
        const bool shortest_three =
            three >= UTF8_THREE_BYTES_FROM && !is_surrogate(three) &&
            utf8_lead_byte(three) == lead &&
            utf8_continuation_byte(three, UTF8_CONTINUATION_BITS) == second &&
            utf8_continuation_byte(three, 0) == last;
        ASSERT_EQ(is_utf8_three(lead, second, last), shortest_three)
            << b0 << " " << b1 << " " << int{last};
      }
    }
  }
}

}  // namespace
}  // namespace korvex::codec
