// Reconstitution of lost characters: every column of sample lines deleted in turn, the tie and
// failure rules, the notice order, and the computed search against the plain one on hard lines.
#include "repair/missing_byte.h"

#include <gtest/gtest.h>

#include "codec/alphabet.h"
#include "codec/line_check.h"
#include "codec/line_format.h"
#include "repair_fixtures.h"
#include "support/sample_data.h"

namespace korvex::repair {

using codec::append_check_chars;
using codec::matches_check;

namespace {

using testing::Line;

constexpr int LAST_CONTENT_COLUMN = codec::CONTENT_COLUMNS - 1;

using codec::LineMode;

struct Computed {
  static MissingByte find(const std::uint8_t* line, LineMode mode = LineMode::DATA) {
    return find_missing_byte(line, mode);
  }
  static MissingByteRepair insert(std::uint8_t* line, Counters& c, LineMode mode = LineMode::DATA) {
    return insert_missing_byte(line, c, mode);
  }
};
struct Plain {
  static MissingByte find(const std::uint8_t* line, LineMode mode = LineMode::DATA) {
    return find_missing_byte_reference(line, mode);
  }
  static MissingByteRepair insert(std::uint8_t* line, Counters& c, LineMode mode = LineMode::DATA) {
    return insert_missing_byte_reference(line, c, mode);
  }
};

template <typename Search>
class MissingByteTest : public ::testing::Test {};
using Searches = ::testing::Types<Computed, Plain>;
TYPED_TEST_SUITE(MissingByteTest, Searches);

// Every column of every sample line lost in turn. A lost alphabet character in the content comes
// back at the rightmost column of its run unless a column tried earlier (further right) happens
// to match, and a lost check character comes back unless a content column happens to; whatever
// is inserted makes the line match its check.
TYPED_TEST(MissingByteTest, EachLostColumnOfSampleLines) {
  int restored = 0;
  int content_cases = 0;
  for (const auto& sample : testing::sample_lines()) {
    for (int column = 0; column < codec::NEWLINE_COLUMN; ++column) {
      SCOPED_TRACE(sample.name + " column " + std::to_string(column));
      const Line received = testing::delete_column(sample.line, column);
      Line line = received;
      Counters counters;
      const MissingByte found = TypeParam::find(line.data());
      const MissingByteRepair result = TypeParam::insert(line.data(), counters);
      if (result == MissingByteRepair::NO_MATCH) {
        EXPECT_EQ(found.column, -1);
        EXPECT_EQ(line, received);
        EXPECT_EQ(counters.values, decltype(counters.values){});
      } else {
        ASSERT_EQ(result, MissingByteRepair::INSERTED);
        EXPECT_TRUE(matches_check(line.data()));
        EXPECT_EQ(line[found.column], found.byte);
        EXPECT_EQ(line[codec::NEWLINE_COLUMN], '\n');
        EXPECT_EQ(line[codec::LINE_LENGTH], 0);
        EXPECT_EQ(counters.values, testing::counts_with(Counter::MISSING_BYTES_INSERTED, 1));
      }
      const bool check_char = column >= codec::CHECK_COLUMN;
      const bool restorable = check_char || codec::in_alphabet(sample.line[column]);
      if (!restorable) continue;
      ++content_cases;
      const int end = check_char ? testing::run_end(sample.line, column, codec::NEWLINE_COLUMN - 1)
                                 : testing::run_end(sample.line, column, LAST_CONTENT_COLUMN);
      ASSERT_EQ(result, MissingByteRepair::INSERTED);
      ASSERT_GE(found.column, end);  // never left of the true place: tried later
      if (found.column == end) {
        EXPECT_EQ(line, sample.line);
        ++restored;
      }
    }
  }
  // Chance matches further right are rare (about 0.4 % of lines).
  EXPECT_GE(restored, content_cases * 95 / 100);
}

TYPED_TEST(MissingByteTest, RunOfThreeGetsItsCharacterBackAtTheRightEnd) {
  const Line sent = testing::text_line(5, "xyzAAAbcd");  // "AAA" in columns 7-9
  ASSERT_EQ(testing::run_start(sent, 8), 7);
  ASSERT_EQ(testing::run_end(sent, 8, LAST_CONTENT_COLUMN), 9);
  for (int lost = 7; lost <= 9; ++lost) {
    Line line = testing::delete_column(sent, lost);
    Counters counters;
    EXPECT_EQ(TypeParam::find(line.data()).column, 9);
    EXPECT_EQ(TypeParam::insert(line.data(), counters), MissingByteRepair::INSERTED);
    EXPECT_EQ(line, sent) << lost;
  }
}

TYPED_TEST(MissingByteTest, FirstAndLastPositionsTried) {
  const Line sent = testing::sample_lines()[2].line;
  for (int column : {LAST_CONTENT_COLUMN, 0}) {
    Line line = testing::delete_column(sent, column);
    EXPECT_EQ(TypeParam::find(line.data()).column, column);
    Counters counters;
    EXPECT_EQ(TypeParam::insert(line.data(), counters), MissingByteRepair::INSERTED);
    EXPECT_EQ(line, sent) << column;
  }
}

// A lost blank of a text line comes back in text mode only: no data line holds a blank.
TYPED_TEST(MissingByteTest, LostBlankOfATextLineComesBackInTextMode) {
  const Line header = testing::sample_lines()[4].line;
  ASSERT_EQ(header[codec::PAYLOAD_COLUMN], ' ');
  const Line received = testing::delete_column(header, codec::PAYLOAD_COLUMN);
  Line line = received;
  Counters counters;
  EXPECT_EQ(TypeParam::insert(line.data(), counters), MissingByteRepair::NO_MATCH);
  EXPECT_EQ(line, received);
  EXPECT_EQ(counters.values, decltype(counters.values){});
  EXPECT_EQ(TypeParam::insert(line.data(), counters, LineMode::TEXT), MissingByteRepair::INSERTED);
  EXPECT_EQ(line, header);
}

// The content arrived whole and a check character was lost: the CRC of the content spells the
// three, the two that arrived show which one to put back.
TYPED_TEST(MissingByteTest, LostCheckCharacterComesBack) {
  const Line sent = testing::sample_lines()[2].line;
  for (int column = codec::CHECK_COLUMN; column < codec::NEWLINE_COLUMN; ++column) {
    Line line = testing::delete_column(sent, column);
    Counters counters;
    EXPECT_EQ(TypeParam::insert(line.data(), counters), MissingByteRepair::INSERTED) << column;
    EXPECT_EQ(line, sent) << column;
  }
}

TYPED_TEST(MissingByteTest, ObserverHearsSearchCounterThenEnd) {
  testing::RecordingObserver observer;
  Counters counters;
  counters.observer = &observer;
  Line good = testing::delete_column(testing::sample_lines()[1].line, 30);
  EXPECT_EQ(TypeParam::insert(good.data(), counters), MissingByteRepair::INSERTED);
  Line bad = testing::delete_column(testing::sample_lines()[4].line, codec::PAYLOAD_COLUMN);
  EXPECT_EQ(TypeParam::insert(bad.data(), counters), MissingByteRepair::NO_MATCH);
  EXPECT_EQ(observer.events, (std::vector<std::string>{"search start", "counter 3=1", "search end",
                                                       "search start", "search end"}));
}

// Lines for which the computed search could part from the plain one: random bytes (check
// values of 2^22 and more, foreign characters), lost characters planted anywhere (column 0
// most of all), lines of one repeated character, and lines on which a second position
// matches besides the planted one.
std::vector<Line> hard_lines() {
  support::Rng rng(77);
  auto byte = [&rng] { return rng.byte(); };
  auto alphabet_char = [&rng] { return codec::ALPHABET[rng.below(codec::RADIX)]; };
  std::vector<Line> lines;
  for (int i = 0; i < 60; ++i) {  // anything at all
    Line line{};
    for (int c = 0; c < codec::MISSING_LINE_LENGTH - 1; ++c) line[c] = byte();
    line[codec::MISSING_LINE_LENGTH - 1] = '\n';
    lines.push_back(line);
  }
  auto planted = [&](int lost_column) {
    Line sent{};
    for (int c = 0; c < codec::CONTENT_COLUMNS; ++c) sent[c] = alphabet_char();
    append_check_chars(sent.data());
    return testing::delete_column(sent, lost_column);
  };
  for (int i = 0; i < 60; ++i)
    lines.push_back(planted(static_cast<int>(rng.below(codec::CONTENT_COLUMNS))));
  for (int i = 0; i < 20; ++i) lines.push_back(planted(0));
  for (int digit : {0, 1, 65, 215}) {  // one repeated character, lost anywhere
    Line sent{};
    for (int c = 0; c < codec::CONTENT_COLUMNS; ++c) sent[c] = codec::ALPHABET[digit];
    append_check_chars(sent.data());
    lines.push_back(testing::delete_column(sent, 0));
    lines.push_back(testing::delete_column(sent, 75));
    Line all_same = sent;  // check characters of the same character as well
    for (int c = codec::CHECK_COLUMN; c < codec::NEWLINE_COLUMN; ++c) {
      all_same[c] = codec::ALPHABET[digit];
    }
    lines.push_back(testing::delete_column(all_same, 10));
  }
  // Two matching positions: planted near the start; kept when an earlier-tried position also
  // matches, which a direct check of the completed line confirms.
  int two_matches = 0;
  for (int i = 0; i < 40000 && two_matches < 25; ++i) {
    const Line line = planted(static_cast<int>(rng.below(8)));
    const MissingByte found = find_missing_byte(line.data());
    if (found.column >= 8) {
      Line completed = line;
      std::memmove(completed.data() + found.column + 1, completed.data() + found.column,
                   codec::MISSING_LINE_LENGTH + 1 - found.column);
      completed[found.column] = found.byte;
      EXPECT_TRUE(matches_check(completed.data()));
      lines.push_back(line);
      ++two_matches;
    }
  }
  EXPECT_GE(two_matches, 10);
  return lines;
}

TEST(MissingByteSearch, ComputedEqualsPlainOnHardLines) {
  for (const Line& received : hard_lines()) {
    const MissingByte fast = find_missing_byte(received.data());
    const MissingByte plain = find_missing_byte_reference(received.data());
    ASSERT_EQ(fast.column, plain.column);
    ASSERT_EQ(fast.byte, plain.byte) << fast.column;
  }
}

}  // namespace
}  // namespace korvex::repair
