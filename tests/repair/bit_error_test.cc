// Bit-error correction through the table file: every content column altered by several masks,
// damaged check characters, and the table loaded only on first need, once, or switched off.
#include "repair/bit_error.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "codec/line_check.h"
#include "repair_fixtures.h"
#include "support/table_bytes.h"

namespace korvex::repair {

using codec::CHECK_COLUMN;
using codec::check_value;
using codec::line_crc;
using codec::line_crc_update;

namespace {

using testing::Line;

// With the table file that the build writes, loaded on first need.
class BitErrorTest : public ::testing::Test {
 protected:
  support::TableBytes table_file_;
  Counters counters_;
  BitTable table_;
  RepairContext context_{counters_, table_, table_file_};
};

TEST_F(BitErrorTest, EveryAlteredContentCharacterIsPutRight) {
  int corrected = 0;
  for (const auto& sample : testing::sample_lines()) {
    for (int column = 0; column < codec::CONTENT_COLUMNS; ++column) {
      for (std::uint8_t mask : {0x01, 0x80, 0xFF, 0x5A, 0x20}) {
        Line line = sample.line;
        line[column] ^= mask;
        ASSERT_EQ(correct_bit_error(line.data(), context_), BitErrorRepair::CORRECTED)
            << sample.name << " " << column << " " << int{mask};
        ASSERT_EQ(line, sample.line);
        ++corrected;
      }
    }
  }
  EXPECT_EQ(counters_.values, testing::counts_with(Counter::BIT_ERRORS_CORRECTED, corrected));
  EXPECT_TRUE(table_file_.told.empty());
}

TEST_F(BitErrorTest, FirstTableEntry) {
  Line line = testing::sample_lines()[0].line;
  line[8] ^= 230;
  EXPECT_EQ(line_crc(line.data()) ^
                check_value(line.data(), CHECK_COLUMN, CHECK_COLUMN + 1, CHECK_COLUMN + 2),
            0x000187u);
  EXPECT_EQ(correct_bit_error(line.data(), context_), BitErrorRepair::CORRECTED);
  EXPECT_EQ(line, testing::sample_lines()[0].line);
}

// Damage to a check character gives a syndrome that the table holds only by chance; then a
// content character is changed (and the line's decoding has to reject it). Otherwise the two
// check characters that agree with the content's CRC show which one was altered: it is put right,
// with or without the table.
TEST_F(BitErrorTest, DamagedCheckCharacterIsPutRight) {
  std::set<std::uint32_t> listed;
  for (int k = 0; k < codec::CONTENT_COLUMNS; ++k) {
    for (int m = 1; m <= 255; ++m) {
      std::uint8_t content[codec::CONTENT_COLUMNS] = {};
      content[k] = static_cast<std::uint8_t>(m);
      listed.insert(line_crc_update(0, content, codec::CONTENT_COLUMNS));
    }
  }
  int restored = 0;
  int changed = 0;
  for (const auto& sample : testing::sample_lines()) {
    for (int column = CHECK_COLUMN; column < CHECK_COLUMN + codec::CHECK_CHARS; ++column) {
      for (std::uint8_t mask : {0x01, 0x80, 0xFF, 0x5A, 0x20, 0x0F}) {
        Line received = sample.line;
        received[column] ^= mask;
        const std::uint32_t syndrome =
            line_crc(received.data()) ^
            check_value(received.data(), CHECK_COLUMN, CHECK_COLUMN + 1, CHECK_COLUMN + 2);
        Line line = received;
        const BitErrorRepair result = correct_bit_error(line.data(), context_);
        if (syndrome == 0) {
          EXPECT_EQ(
              result,
              BitErrorRepair::NOT_NEEDED);  // e.g. a character outside the alphabet read as digit 0
        } else if (listed.count(syndrome & 0xFFFFFF) != 0) {
          EXPECT_EQ(result, BitErrorRepair::CORRECTED);
          ++changed;
        } else {
          EXPECT_EQ(result, BitErrorRepair::CORRECTED);
          EXPECT_EQ(line, sample.line);
          ++restored;
        }
      }
    }
  }
  EXPECT_GT(restored, 0);
  EXPECT_EQ(counters_[Counter::BIT_ERRORS_UNCORRECTED], 0);
  EXPECT_EQ(counters_[Counter::BIT_ERRORS_CORRECTED], changed + restored);

  // Without the table a check character is put right all the same.
  support::TableBytes no_table_file(TableFault::NOT_FOUND);
  Counters counters;
  BitTable no_table;
  RepairContext without{counters, no_table, no_table_file};
  Line line = testing::sample_lines()[2].line;
  line[CHECK_COLUMN + 1] ^= 0x01;
  EXPECT_EQ(correct_bit_error(line.data(), without), BitErrorRepair::CORRECTED);
  EXPECT_EQ(line, testing::sample_lines()[2].line);
}

// Lines that match their check never need the table: nothing is read, told or counted, even
// where there is no table file.
TEST(BitErrorNoTable, SoundLinesNeverLoadTheTable) {
  support::TableBytes table_file(TableFault::NOT_FOUND);
  Counters counters;
  BitTable table;
  RepairContext context{counters, table, table_file};
  for (const auto& sample : testing::sample_lines()) {
    Line line = sample.line;
    EXPECT_EQ(correct_bit_error(line.data(), context), BitErrorRepair::NOT_NEEDED);
    EXPECT_EQ(line, sample.line);
  }
  EXPECT_FALSE(table.loaded());
  EXPECT_FALSE(table.bit_correction_off);
  EXPECT_EQ(table_file.reads, 0);
  EXPECT_TRUE(table_file.told.empty());
  EXPECT_EQ(counters.values, decltype(counters.values){});
}

// Without a table file the first failing line tells the failure, and it and every later one are
// counted as uncorrected without another word.
TEST(BitErrorNoTable, MissingTableSwitchesCorrectionOffOnce) {
  support::TableBytes table_file(TableFault::NOT_LOCATED);
  Counters counters;
  BitTable table;
  RepairContext context{counters, table, table_file};
  for (int i = 0; i < 3; ++i) {
    Line received = testing::sample_lines()[i].line;
    received[20] ^= 0x04;
    Line line = received;
    EXPECT_EQ(correct_bit_error(line.data(), context), BitErrorRepair::NO_TABLE);
    EXPECT_EQ(line, received);
  }
  EXPECT_TRUE(table.bit_correction_off);
  EXPECT_EQ(table_file.reads, 1);
  EXPECT_EQ(table_file.told, std::vector<TableFault>{TableFault::NOT_LOCATED});
  EXPECT_EQ(counters.values, testing::counts_with(Counter::BIT_ERRORS_UNCORRECTED, 3));
}

// Once loaded the table is held: the file is read once.
TEST_F(BitErrorTest, TableIsLoadedOnce) {
  Line line = testing::sample_lines()[1].line;
  line[3] ^= 0x40;
  EXPECT_EQ(correct_bit_error(line.data(), context_), BitErrorRepair::CORRECTED);
  line[70] ^= 0x40;
  EXPECT_EQ(correct_bit_error(line.data(), context_), BitErrorRepair::CORRECTED);
  EXPECT_EQ(line, testing::sample_lines()[1].line);
  EXPECT_EQ(table_file_.reads, 1);
  EXPECT_TRUE(table_file_.told.empty());
  EXPECT_EQ(counters_.values, testing::counts_with(Counter::BIT_ERRORS_CORRECTED, 2));
}

}  // namespace
}  // namespace korvex::repair
