// The table file: its bytes against the rule computed the plain way, the file the build writes,
// and loading it: what its source could not read, damaged and forged files, the lookup.
#include "repair/table_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include "repair_fixtures.h"
#include "support/table_bytes.h"

namespace korvex::repair {

using codec::CRC_START;
using codec::line_crc_update;

namespace {

namespace fs = std::filesystem;

// Built once, on the first call, and shared by the tests below; they take a const reference, so a
// test that wants damaged bytes alters a copy.
const std::vector<std::uint8_t>& generated() {
  static const std::vector<std::uint8_t> bytes = [] {
    const auto table = make_table_file();
    return std::vector<std::uint8_t>(table.begin(), table.end());
  }();
  return bytes;
}

// Reads entry n as (syndrome, column, mask). The two lists lie one after the other: three bytes
// for each syndrome, lowest byte first, then a column and a mask byte for each repair. Syndrome
// bytes 87 01 00 give 0x000187. The tuple compares by syndrome first, which is the order of the
// file.
std::tuple<std::uint32_t, int, int> entry(const std::vector<std::uint8_t>& bytes, int n) {
  const std::uint8_t* s = bytes.data() + 3 * n;
  const std::uint8_t* r = bytes.data() + SYNDROME_LIST_SIZE + 2 * n;
  return {s[0] | s[1] << 8 | s[2] << 16, r[0], r[1]};
}

// Every alteration (column k, mask m) of a line of zeros, its CRC from register 0 taken over all
// 76 bytes, sorted by syndrome.
TEST(TableFile, BytesFollowTheRule) {
  std::vector<std::tuple<std::uint32_t, int, int>> entries;
  for (int k = 0; k < codec::CONTENT_COLUMNS; ++k) {
    for (int m = 1; m <= 255; ++m) {
      std::uint8_t content[codec::CONTENT_COLUMNS] = {};
      content[k] = static_cast<std::uint8_t>(m);
      entries.emplace_back(line_crc_update(0, content, codec::CONTENT_COLUMNS), k, m);
    }
  }
  std::sort(entries.begin(), entries.end());
  // Two alterations with one syndrome could not be told apart when a line is repaired, so all must
  // differ. It also makes the sorted order depend on the syndromes alone, never on column or mask.
  ASSERT_EQ(std::adjacent_find(
                entries.begin(), entries.end(),
                [](const auto& a, const auto& b) { return std::get<0>(a) == std::get<0>(b); }),
            entries.end());
  const auto& bytes = generated();
  // 76 columns times 255 masks give 19380 entries; at 3 + 2 bytes each that is 58140 bytes of
  // syndromes and 38760 of repairs.
  ASSERT_EQ(bytes.size(), 96900u);
  for (int n = 0; n < TABLE_ENTRIES; ++n) ASSERT_EQ(entry(bytes, n), entries[n]) << n;

  EXPECT_EQ(entry(bytes, 0), std::make_tuple(0x000187u, 8, 230));
  EXPECT_EQ(entry(bytes, 1), std::make_tuple(0x000201u, 74, 40));
  EXPECT_EQ(entry(bytes, 2), std::make_tuple(0x0002A1u, 71, 170));
  EXPECT_EQ(entry(bytes, TABLE_ENTRIES - 1), std::make_tuple(0x3FFFF0u, 73, 60));
  // The list checks start the register at CRC_START, unlike the syndromes above, which start from
  // 0.
  EXPECT_EQ(line_crc_update(CRC_START, bytes.data(), SYNDROME_LIST_SIZE), SYNDROME_LIST_CRC);
  EXPECT_EQ(line_crc_update(CRC_START, bytes.data() + SYNDROME_LIST_SIZE, REPAIR_LIST_SIZE),
            REPAIR_LIST_CRC);
}

// The build writes KORVEX.OVL into share/korvex/ beside the executable's bin/.
TEST(TableFile, BuildTreeFileIsTheGeneratedOne) {
  const fs::path path = KORVEX_TABLE_FILE;
  if (!fs::exists(path)) GTEST_SKIP() << path << " not built yet";
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, generated());
}

// Each load from a table file in memory: the repairs read no file themselves.
class LoadTest : public ::testing::Test {
 protected:
  BitTable table_;

  static std::vector<std::uint8_t> bytes(std::ptrdiff_t flip_at = -1) {
    std::vector<std::uint8_t> bytes = generated();
    if (flip_at >= 0) bytes[flip_at] ^= 0x01;
    return bytes;
  }
  void expect_loaded(const support::TableBytes& source) {
    EXPECT_TRUE(table_.loaded());
    EXPECT_FALSE(table_.bit_correction_off);
    EXPECT_TRUE(source.told.empty());
    EXPECT_TRUE(std::equal(table_.syndromes(), table_.syndromes() + SYNDROME_LIST_SIZE,
                           generated().begin()));
    EXPECT_TRUE(std::equal(table_.repairs(), table_.repairs() + REPAIR_LIST_SIZE,
                           generated().begin() + SYNDROME_LIST_SIZE));
  }
  void expect_failed(const support::TableBytes& source, TableFault fault) {
    EXPECT_FALSE(table_.loaded());
    EXPECT_TRUE(table_.bit_correction_off);
    EXPECT_EQ(source.told, std::vector<TableFault>{fault});
  }
};

TEST_F(LoadTest, SoundFileIsKept) {
  support::TableBytes source;
  ASSERT_TRUE(load_table_file(table_, source));
  EXPECT_EQ(source.reads, 1);
  expect_loaded(source);
}

// What the source could not read is told back to it as it said it.
TEST_F(LoadTest, FaultOfTheSourceIsToldOnce) {
  for (TableFault fault :
       {TableFault::NOT_LOCATED, TableFault::NOT_FOUND, TableFault::READ_ERROR}) {
    SCOPED_TRACE(static_cast<int>(fault));
    table_ = BitTable{};
    support::TableBytes source(fault);
    EXPECT_FALSE(load_table_file(table_, source));
    expect_failed(source, fault);
  }
}

TEST_F(LoadTest, AnyAlteredByteFailsTheIntegrityTest) {
  for (std::ptrdiff_t at : {0, 1000, 58139, 58140, 58141, 96899}) {
    SCOPED_TRACE(at);
    table_ = BitTable{};
    support::TableBytes source(bytes(at));
    EXPECT_FALSE(load_table_file(table_, source));
    expect_failed(source, TableFault::NOT_INTACT);
  }
}

// A file made to pass both list CRCs while naming column 200 for its first syndrome would have
// the correction write past the line: it is refused like any damaged file. Four bytes of the
// next two entries are chosen (valid columns and masks) so the repair list CRC still holds.
TEST_F(LoadTest, ForgedFileWithAColumnOutsideTheLineIsRefused) {
  std::vector<std::uint8_t> bytes = generated();
  std::uint8_t* repairs = bytes.data() + SYNDROME_LIST_SIZE;
  repairs[0] = 200;
  const std::uint32_t before = line_crc_update(CRC_START, repairs, 2);
  const std::uint32_t needed = line_crc_unwind(REPAIR_LIST_CRC, repairs + 6, REPAIR_LIST_SIZE - 6);
  bool forged = false;
  for (int c1 = 0; c1 < codec::CONTENT_COLUMNS && !forged; ++c1) {
    for (int m1 = 1; m1 < 256 && !forged; ++m1) {
      for (int c2 = 0; c2 < codec::CONTENT_COLUMNS && !forged; ++c2) {
        const std::uint8_t head[3] = {static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(m1),
                                      static_cast<std::uint8_t>(c2)};
        const std::uint32_t r = line_crc_update(before, head, 3);
        const std::uint32_t want = line_crc_unstep(needed, 0);  // register before the last byte
        if ((want >> 8) != (r >> 8)) continue;
        const auto m2 = static_cast<std::uint8_t>((want ^ r) & 0xFF);
        if (m2 == 0) continue;
        repairs[2] = head[0];
        repairs[3] = head[1];
        repairs[4] = head[2];
        repairs[5] = m2;
        forged = true;
      }
    }
  }
  ASSERT_TRUE(forged);
  ASSERT_EQ(line_crc_update(CRC_START, repairs, REPAIR_LIST_SIZE), REPAIR_LIST_CRC);
  support::TableBytes source(bytes);
  EXPECT_FALSE(load_table_file(table_, source));
  expect_failed(source, TableFault::NOT_INTACT);
}

TEST(TableLookup, EverySyndromeIsFoundAtItsEntry) {
  BitTable table;
  support::TableBytes source;
  ASSERT_TRUE(load_table_file(table, source));
  for (int n = 0; n < TABLE_ENTRIES; ++n) {
    ASSERT_EQ(find_syndrome(table, std::get<0>(entry(generated(), n))), n);
  }
  for (std::uint32_t absent : {0u, 0x186u, 0x188u, 0x3FFFF1u, 0x3FFFFFu, 0x400187u, 0xC00201u}) {
    EXPECT_EQ(find_syndrome(table, absent), std::nullopt) << absent;
  }
}

}  // namespace
}  // namespace korvex::repair
