// The line CRC and its check characters, against known answers and the plain byte-wise form.
// A sliced CRC that differs from the register steps would break every repair; so it is compared.
#include "repair/line_check.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace korvex::repair {
namespace {

std::uint32_t crc_of(const char* text) {
  return line_crc_update(CRC_START, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

TEST(LineCrc, CheckValues) {
  EXPECT_EQ(crc_of("abc"), 0x371F60u);
  EXPECT_EQ(crc_of("123456789"), 0x23867Au);
  EXPECT_EQ(crc_of(""), 0x3FFFFFu);
}

TEST(LineCrc, SlicedEqualsBytewiseForEveryLengthAndStart) {
  std::array<std::uint8_t, 300> bytes{};
  std::uint32_t seed = 7;
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  for (std::uint32_t start : {0u, 1u, CRC_START, 0x2AAAAAu, 0x155555u, 0x200000u}) {
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
      ASSERT_EQ(line_crc_update(start, bytes.data(), n),
                line_crc_update_bytewise(start, bytes.data(), n))
          << start << " " << n;
    }
  }
}

TEST(CheckChars, BlankLineAndDigitOrder) {
  std::array<std::uint8_t, codec::LINE_BUFFER_SIZE> line{};
  line.fill(' ');
  EXPECT_EQ(line_crc(line.data()), 0x22838Fu);
  append_check_chars(line.data());
  EXPECT_EQ(line[76], 0xAA);
  EXPECT_EQ(line[77], 0x67);
  EXPECT_EQ(line[78], 0x30);
  EXPECT_EQ(line[79], '\n');
  EXPECT_EQ(line[80], 0);
  EXPECT_EQ(check_value(line.data(), 76, 77, 78), 0x22838Fu);
  EXPECT_TRUE(matches_check(line.data()));

  // A foreign check character reads like 0xF9.
  auto blanked = line;
  blanked[76] = ' ';
  auto nined = line;
  nined[76] = 0xF9;
  EXPECT_EQ(check_value(blanked.data(), 76, 77, 78), check_value(nined.data(), 76, 77, 78));
}

TEST(CheckChars, AnyContentChangeIsSeenAndTheLineEndIsNot) {
  std::array<std::uint8_t, codec::LINE_BUFFER_SIZE> line{};
  for (int i = 0; i < 76; ++i) line[i] = static_cast<std::uint8_t>('A' + i % 26);
  append_check_chars(line.data());
  for (int col = 0; col < 76; ++col) {
    auto damaged = line;
    damaged[col] ^= 0x10;
    EXPECT_FALSE(matches_check(damaged.data())) << col;
  }
  auto tail = line;
  tail[79] = 'x';
  tail[80] = 'y';
  EXPECT_TRUE(matches_check(tail.data()));
}

}  // namespace
}  // namespace korvex::repair
