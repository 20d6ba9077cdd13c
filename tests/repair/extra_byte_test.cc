// Removal of extra characters: every column of sample lines doubled, random characters added
// before every column, the tie rules, a line nothing explains, and the fast search against the
// plain one.
#include "repair/extra_byte.h"

#include <gtest/gtest.h>

#include "codec/alphabet.h"
#include "codec/line_check.h"
#include "codec/line_format.h"
#include "repair_fixtures.h"
#include "support/sample_data.h"

namespace korvex::repair {

using codec::append_check_chars;

namespace {

using testing::Line;

struct Carried {
  static ExtraByte find(const std::uint8_t* line) { return find_extra_byte(line); }
  static ExtraByteRepair remove(std::uint8_t* line, Counters& c) {
    return remove_extra_byte(line, c);
  }
};
struct Plain {
  static ExtraByte find(const std::uint8_t* line) { return find_extra_byte_reference(line); }
  static ExtraByteRepair remove(std::uint8_t* line, Counters& c) {
    return remove_extra_byte_reference(line, c);
  }
};

template <typename Search>
class ExtraByteTest : public ::testing::Test {};
using Searches = ::testing::Types<Carried, Plain>;
TYPED_TEST_SUITE(ExtraByteTest, Searches);

// Any of columns 0-78 doubled: a duplicate, removed at the first column of its run. Doubled
// check characters are found at columns 76, 77 and 78 by their own expected values.
TYPED_TEST(ExtraByteTest, EachDoubledColumnOfSampleLines) {
  for (const auto& sample : testing::sample_lines()) {
    for (int column = 0; column < codec::NEWLINE_COLUMN; ++column) {
      SCOPED_TRACE(sample.name + " column " + std::to_string(column));
      Line line = testing::insert_before(sample.line, column, sample.line[column]);
      Counters counters;
      const ExtraByte found = TypeParam::find(line.data());
      EXPECT_EQ(found.column, testing::run_start(line, column));
      EXPECT_EQ(TypeParam::remove(line.data(), counters), ExtraByteRepair::DUPLICATE_REMOVED);
      EXPECT_EQ(line, sample.line);
      EXPECT_EQ(counters.values, testing::counts_with(Counter::DUPLICATE_BYTES, 1));
    }
  }
}

// A character unlike both neighbours added before any of columns 0-79: removed at its column,
// counted as random. Column 77 lies between the first and second check character, 78 between the
// second and third, 79 after the third.
TYPED_TEST(ExtraByteTest, EachRandomCharacterOfSampleLines) {
  for (const auto& sample : testing::sample_lines()) {
    for (int column = 0; column <= codec::NEWLINE_COLUMN; ++column) {
      for (std::uint8_t extra : {std::uint8_t{'q'}, std::uint8_t{0xF9}, std::uint8_t{' '}}) {
        if (extra == sample.line[column] || (column > 0 && extra == sample.line[column - 1])) {
          continue;
        }
        SCOPED_TRACE(sample.name + " column " + std::to_string(column) + " byte " +
                     std::to_string(extra));
        Line line = testing::insert_before(sample.line, column, extra);
        Counters counters;
        EXPECT_EQ(TypeParam::find(line.data()).column, column);
        EXPECT_EQ(TypeParam::remove(line.data(), counters), ExtraByteRepair::RANDOM_REMOVED);
        EXPECT_EQ(line, sample.line);
        EXPECT_EQ(counters.values, testing::counts_with(Counter::RANDOM_BYTES_REMOVED, 1));
      }
    }
  }
}

// An added character equal to a neighbour is a duplicate: the duplicate phase runs first, and
// of a run the first character goes. "AAA" where "AA" was sent loses its first "A".
TYPED_TEST(ExtraByteTest, DuplicatesWinAndLoseTheFirstOfTheirRun) {
  const Line sent = testing::text_line(5, "xyzAAbcd");  // "AA" in columns 7-8
  for (int column : {7, 8, 9}) {
    Line line = testing::insert_before(sent, column, 'A');
    Counters counters;
    EXPECT_EQ(TypeParam::find(line.data()).column, 7) << column;
    EXPECT_EQ(TypeParam::remove(line.data(), counters), ExtraByteRepair::DUPLICATE_REMOVED);
    EXPECT_EQ(line, sent);
    EXPECT_EQ(counters[Counter::RANDOM_BYTES_REMOVED], 0);
  }
}

TYPED_TEST(ExtraByteTest, UnexplainedLineIsLeftAlone) {
  // Two characters changed and one added: no single removal explains it.
  Line received = testing::insert_before(testing::sample_lines()[1].line, 30, 'q');
  received[10] ^= 1;
  received[50] ^= 1;
  Line line = received;
  Counters counters;
  EXPECT_EQ(TypeParam::find(line.data()).column, -1);
  EXPECT_EQ(TypeParam::remove(line.data(), counters), ExtraByteRepair::NO_MATCH);
  EXPECT_EQ(line, received);
  EXPECT_EQ(counters.values, decltype(counters.values){});
}

// Lines where the computed search could part from the plain one: random bytes with many runs,
// lines of one character, lines with runs everywhere, and lines whose extra character sits in the
// check columns or at column 80.
TEST(ExtraByteSearch, CarriedEqualsPlainOnHardLines) {
  support::Rng rng(99);
  std::vector<Line> lines;
  for (int i = 0; i < 300; ++i) {
    Line line{};
    const int values = 1 + i % 6;  // few different bytes give many runs
    for (int c = 0; c < codec::EXTRA_LINE_LENGTH; ++c) {
      line[c] = static_cast<std::uint8_t>('a' + rng.below(values));
    }
    lines.push_back(line);
  }
  for (int i = 0; i < 300; ++i) {
    Line sent{};
    for (int c = 0; c < codec::CONTENT_COLUMNS; ++c) sent[c] = codec::ALPHABET[rng.below(3)];
    append_check_chars(sent.data());
    const int column = static_cast<int>(rng.below(codec::LINE_LENGTH + 1));
    lines.push_back(testing::insert_before(sent, column, codec::ALPHABET[rng.below(4)]));
  }
  int matched = 0;
  for (const Line& line : lines) {
    const ExtraByte fast = find_extra_byte(line.data());
    const ExtraByte plain = find_extra_byte_reference(line.data());
    ASSERT_EQ(fast.column, plain.column);
    ASSERT_EQ(fast.repair, plain.repair);
    if (fast.column >= 0) ++matched;
  }
  EXPECT_GE(matched, 250);
}

}  // namespace
}  // namespace korvex::repair
