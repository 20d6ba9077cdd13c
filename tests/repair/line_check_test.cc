// The line CRC and its check characters, against known answers and the plain byte-wise form.
// A sliced CRC that differs from the register steps would break every repair; so it is compared.
#include "repair/line_check.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "codec/crc_fold.h"
#include "reference/reference_kernels.h"

namespace korvex::repair {
namespace {

// The length comes from strlen, so the terminating zero stays out of the CRC and a text with an
// embedded zero would be cut short there.
std::uint32_t crc_of(const char* text) {
  return line_crc_update(CRC_START, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

// Fixed answers pin the polynomial, start value and bit order on their own, which comparing two
// implementations cannot do if both share a mistake.
TEST(LineCrc, CheckValues) {
  EXPECT_EQ(crc_of("abc"), 0x371F60u);
  EXPECT_EQ(crc_of("123456789"), 0x23867Au);
  EXPECT_EQ(crc_of(""), 0x3FFFFFu);
}

TEST(LineCrc, UpdateMatchesBitwiseFromAnyRegisterLengthAndAlignment) {
  std::array<std::uint8_t, 308> bytes{};
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  std::vector<std::uint32_t> starts = {0u, 1u, CRC_START, 0x2AAAAAu, 0x155555u, 0x200000u};
  // Masked to 22 bits because that is the register's width; higher bits would be a state the CRC
  // never reaches.
  for (int i = 0; i < 6; ++i) starts.push_back(random() & 0x3FFFFF);
  for (std::uint32_t start : starts) {
    for (std::size_t n = 0; n <= 300; ++n) {
      // The offset follows the length, so each length meets one alignment: n = 13 starts at byte
      // 5. The furthest read ends at byte 304 (n = 300, offset 4), inside the 308 bytes.
      const std::uint8_t* from = bytes.data() + n % 8;  // every alignment of the eight-byte steps
      const std::uint32_t want = reference::crc_bitwise(start, reference::LINE_POLY, from, n);
      ASSERT_EQ(line_crc_update(start, from, n), want) << start << " " << n;
      ASSERT_EQ(line_crc_update_bytewise(start, from, n), want) << start << " " << n;
    }
  }
}

// Every form of the line CRC that this processor can run.
struct LineCrcForm {
  const char* name;
  std::uint32_t (*crc)(const std::uint8_t*);
  // False makes the test skip the form, since calling it without the processor's carry-less
  // multiply would execute an unsupported instruction.
  bool available;
};

TEST(LineCrc, EveryFormMatchesBitwiseOnEdgeAndRandomLines) {
  const LineCrcForm forms[] = {{"dispatched", line_crc, true},
                               {"sliced", line_crc_sliced, true},
                               {"folded", line_crc_folded, codec::carryless_multiply_available()}};
  std::vector<std::array<std::uint8_t, codec::LINE_BUFFER_SIZE>> lines;
  for (int fill = 0; fill < 256; ++fill) {
    lines.emplace_back();
    lines.back().fill(static_cast<std::uint8_t>(fill));
  }
  // One set bit in each content column: the short first word and every full word alone.
  for (int bit = 0; bit < 8 * codec::CONTENT_COLUMNS; ++bit) {
    lines.emplace_back();
    // The new line is all zeros, so this is its only set bit: bit 13 gives byte 1, mask 0x20.
    lines.back()[bit / 8] = static_cast<std::uint8_t>(1 << (bit % 8));
  }
  std::mt19937 random(8);
  for (int i = 0; i < 5000; ++i) {
    lines.emplace_back();
    // The columns after the content are random too, so a form that let them into its CRC would
    // differ from the reference.
    for (auto& b : lines.back()) b = static_cast<std::uint8_t>(random());
  }
  for (const LineCrcForm& form : forms) {
    if (!form.available) continue;
    for (const auto& line : lines) {
      ASSERT_EQ(form.crc(line.data()), reference::line_crc(line.data())) << form.name;
    }
  }
}

// Three digits always suffice: a 22-bit CRC is at most 4,194,303, so the top digit, v / 46,656, is
// at most 89.
TEST(CheckChars, MatchTheDigitsByDivisionOnRandomLines) {
  std::mt19937 random(9);
  for (int i = 0; i < 20000; ++i) {
    std::array<std::uint8_t, codec::LINE_BUFFER_SIZE> fast;
    for (auto& b : fast) b = static_cast<std::uint8_t>(random());
    auto plain = fast;
    append_check_chars(fast.data());
    reference::append_check_chars(plain.data());
    // Whole buffers are compared, so a stray write outside columns 76-80 fails as well.
    ASSERT_EQ(fast, plain);
  }
}

TEST(CheckChars, BlankLineAndDigitOrder) {
  std::array<std::uint8_t, codec::LINE_BUFFER_SIZE> line{};
  line.fill(' ');
  EXPECT_EQ(line_crc(line.data()), 0x22838Fu);
  append_check_chars(line.data());
  // 0x22838F is 2,261,903 = 167 + 216 * 103 + 46,656 * 48, so the characters for digits 167, 103
  // and 48 follow, least significant first.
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
    // The change stays within one byte, shorter than the 22-bit register, so the CRC must differ
    // and no column can match by chance.
    damaged[col] ^= 0x10;
    EXPECT_FALSE(matches_check(damaged.data())) << col;
  }
  // The CRC covers columns 0-75 and its characters fill 76-78, so overwriting the newline and
  // terminator must leave the match intact.
  auto tail = line;
  tail[79] = 'x';
  tail[80] = 'y';
  EXPECT_TRUE(matches_check(tail.data()));
}

}  // namespace
}  // namespace korvex::repair
