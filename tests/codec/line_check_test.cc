// The line CRC and its check characters against known answers and the digits by division.
// The CRC's fast forms are compared with the plain register in crc_test.cc.
#include "codec/line_check.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "codec/crc_fold.h"
#include "codec/line_format.h"
#include "reference/reference_kernels.h"
#include "support/sample_data.h"

namespace korvex::codec {
namespace {

// Feeds fixed texts to the CRC register, then fills whole line buffers and lets append_check_chars
// put the check characters and the line end behind the content. The result is compared with a
// reference form or with fixed bytes, or read back through check_value and matches_check. The
// content must be in place before append_check_chars runs, because the check characters are
// computed from it.
std::uint32_t crc_of(const char* text) {
  return line_crc_update(CRC_START, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

TEST(LineCrc, CheckValues) {
  EXPECT_EQ(crc_of("abc"), 0x371F60u);
  EXPECT_EQ(crc_of("123456789"), 0x23867Au);
  // With no bytes to take in, the start value comes back as it is: 22 one bits, with no final
  // inversion.
  EXPECT_EQ(crc_of(""), 0x3FFFFFu);
}

TEST(CheckChars, MatchTheDigitsByDivisionOnRandomLines) {
  support::Rng rng(9);
  for (int i = 0; i < 20000; ++i) {
    std::array<std::uint8_t, LINE_BUFFER_SIZE> fast;
    for (auto& b : fast) b = rng.byte();
    auto plain = fast;
    append_check_chars(fast.data());
    reference::append_check_chars(plain.data());
    ASSERT_EQ(fast, plain);
  }
}

TEST(CheckChars, BlankLineAndDigitOrder) {
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  line.fill(' ');
  EXPECT_EQ(line_crc(line.data()), 0x22838Fu);
  append_check_chars(line.data());
  // 0x22838F is 2261903 = 167 + 103 * 216 + 48 * 46656. The digits stand lowest first, so 167 is
  // the one in CHECK_COLUMN.
  EXPECT_EQ(line[CHECK_COLUMN], 0xAA);
  EXPECT_EQ(line[CHECK_COLUMN + 1], 0x67);
  EXPECT_EQ(line[CHECK_COLUMN + 2], 0x30);
  EXPECT_EQ(line[NEWLINE_COLUMN], '\n');
  EXPECT_EQ(line[LINE_LENGTH], 0);
  EXPECT_EQ(check_value(line.data(), CHECK_COLUMN, CHECK_COLUMN + 1, CHECK_COLUMN + 2), 0x22838Fu);
  EXPECT_TRUE(matches_check(line.data()));

  // A foreign check character reads like 0xF9.
  auto blanked = line;
  blanked[CHECK_COLUMN] = ' ';
  auto nined = line;
  nined[CHECK_COLUMN] = 0xF9;
  EXPECT_EQ(check_value(blanked.data(), CHECK_COLUMN, CHECK_COLUMN + 1, CHECK_COLUMN + 2),
            check_value(nined.data(), CHECK_COLUMN, CHECK_COLUMN + 1, CHECK_COLUMN + 2));
}

TEST(CheckChars, AnyContentChangeIsSeenAndTheLineEndIsNot) {
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  for (int i = 0; i < CONTENT_COLUMNS; ++i) line[i] = static_cast<std::uint8_t>('A' + i % 26);
  append_check_chars(line.data());
  for (int col = 0; col < CONTENT_COLUMNS; ++col) {
    auto damaged = line;
    // Flips a single bit, so column 0 turns from 'A' to 'Q' while the stored check characters stay
    // those of the intact line.
    damaged[col] ^= 0x10;
    EXPECT_FALSE(matches_check(damaged.data())) << col;
  }
  auto tail = line;
  tail[NEWLINE_COLUMN] = 'x';
  tail[LINE_LENGTH] = 'y';
  EXPECT_TRUE(matches_check(tail.data()));
}

}  // namespace
}  // namespace korvex::codec
