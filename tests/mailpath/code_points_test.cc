// The code points of the character sets' bytes as the decoder takes them from the system (iconv
// on Linux, Windows' code pages there): the same on every system, pinned by a checksum of all 256
// and by the points where the sets differ.
#include "platform/code_points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailpath/char_sets.h"

namespace korvex::mailpath {
namespace {

// FNV-1a of the 256 code points, each as four bytes, lowest first.
std::uint64_t checksum(const CharSetDecoder& decoder) {
  std::uint64_t hash = 0xCBF29CE484222325;
  for (int byte = 0; byte < 256; ++byte) {
    const std::uint32_t code_point = decoder.code_point_of(static_cast<std::uint8_t>(byte));
    for (int shift = 0; shift < 32; shift += 8) {
      hash = (hash ^ ((code_point >> shift) & 0xFF)) * 0x100000001B3;
    }
  }
  return hash;
}

struct Point {
  std::uint8_t byte;
  std::uint32_t code_point;
};

// The checksums and points were computed apart from both systems' conversions, from the
// published tables of the sets. The controls stay themselves in CP437 and CP850 (no PC
// pictures), and the five bytes that Windows-1252 leaves undefined stand for their own values.
TEST(ByteCodePoints, TheSameOnEverySystem) {
  const struct {
    CharSet set;
    std::uint64_t checksum;
    std::vector<Point> points;
  } cases[] = {
      {CharSet::LATIN_1, 0x8084B7F6C938AF25, {{0x01, 0x01}, {0x80, 0x80}, {0xFF, 0xFF}}},
      {CharSet::WINDOWS_1252,
       0xBF23881D0BE0CF78,
       {{0x7F, 0x7F}, {0x80, 0x20AC}, {0x81, 0x81}, {0x9B, 0x203A}, {0x9D, 0x9D}, {0xFF, 0xFF}}},
      {CharSet::CP437,
       0x877036DB04EE6E19,
       {{0x01, 0x01},
        {0x7F, 0x7F},
        {0x80, 0xC7},
        {0x9B, 0xA2},
        {0xB0, 0x2591},
        {0xD5, 0x2552},
        {0xFF, 0xA0}}},
      {CharSet::CP850,
       0x7161C70C005D57A5,
       {{0x01, 0x01}, {0x7F, 0x7F}, {0x9B, 0xF8}, {0xB0, 0x2591}, {0xD5, 0x131}, {0xFF, 0xA0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(char_set_name(c.set)));
    const std::optional<CharSetDecoder> decoder = CharSetDecoder::make(c.set);
    ASSERT_TRUE(decoder.has_value());
    for (const Point& point : c.points) {
      EXPECT_EQ(decoder->code_point_of(point.byte), point.code_point) << int{point.byte};
    }
    EXPECT_EQ(checksum(*decoder), c.checksum);
  }
}

// The system's answers before the decoder's rule for undefined bytes: every byte but the
// undefined ones of Windows-1252 has a code point, and ASCII is itself in every set.
TEST(ByteCodePoints, AsciiIsItselfAndOnlyWindows1252LeavesBytesUndefined) {
  for (const CharSet set : CHAR_SETS) {
    SCOPED_TRACE(std::string(char_set_name(set)));
    const std::optional<platform::ByteCodePoints> code_points =
        platform::byte_code_points({iconv_name(set), code_page(set)});
    ASSERT_TRUE(code_points.has_value());
    for (int byte = 0; byte < 0x80; ++byte) ASSERT_EQ((*code_points)[byte], byte);
    for (int byte = 0x80; byte < 0x100; ++byte) {
      const std::int32_t code_point = (*code_points)[byte];
      if (set == CharSet::WINDOWS_1252 && code_point == platform::UNDEFINED_BYTE) continue;
      EXPECT_GT(code_point, 0x7F) << byte;
    }
  }
}

}  // namespace
}  // namespace korvex::mailpath
