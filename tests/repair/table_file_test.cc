// The table file: its bytes against the rule computed the plain way, the file the build writes,
// and loading it: where it is looked for, every message, short, long and damaged files.
#include "repair/table_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include "platform/paths.h"
#include "repair_fixtures.h"
#include "support/captured_console.h"
#include "support/temp_dir.h"

namespace korvex::repair {

using codec::CRC_START;
using codec::line_crc_update;

namespace {

namespace fs = std::filesystem;
using support::CapturedStream;
using support::TempDir;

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

// The last line of every failure message that the tests here expect.
constexpr const char* NO_ATTEMPT = "No attempt can be made to correct bit errors.\n";

// A current directory of its own for each load, and a second directory for KOE.
class LoadTest : public ::testing::Test {
 protected:
  TempDir cwd_{TempDir::MAKE_CURRENT};
  TempDir koe_;
  CapturedStream messages_;
  BitTable table_;

  // Writes the generated table cut or lengthened to `size`, added bytes being 0x55. A `flip_at` of
  // 0 or more inverts the lowest bit of that byte and must lie below `size`; the default of -1
  // leaves the bytes as they are.
  void put(const std::string& path, std::size_t size, std::ptrdiff_t flip_at = -1) {
    std::vector<std::uint8_t> bytes = generated();
    bytes.resize(size, 0x55);
    if (flip_at >= 0) bytes[flip_at] ^= 0x01;
    support::write_file(path, bytes.data(), bytes.size());
  }
  bool load(const std::optional<std::string>& directory) {
    return load_table_file(table_, directory, &platform::find_regular_ignoring_case,
                           messages_.get());
  }
  // The messages are compared from the start of the test, so in a loop this also shows that no
  // earlier pass wrote anything.
  void expect_loaded() {
    EXPECT_TRUE(table_.loaded());
    EXPECT_FALSE(table_.bit_correction_off);
    EXPECT_EQ(messages_.text(), "");
    EXPECT_TRUE(std::equal(table_.syndromes.get(), table_.syndromes.get() + SYNDROME_LIST_SIZE,
                           generated().begin()));
    EXPECT_TRUE(std::equal(table_.repairs.get(), table_.repairs.get() + REPAIR_LIST_SIZE,
                           generated().begin() + SYNDROME_LIST_SIZE));
  }
  // Compares the whole text since the start of the test, so it suits one failing load. The tests
  // that fail several times in a loop use a new stream for each pass instead.
  void expect_failed(const std::string& text) {
    EXPECT_FALSE(table_.loaded());
    EXPECT_TRUE(table_.bit_correction_off);
    EXPECT_EQ(messages_.text(), text);
  }
};

TEST_F(LoadTest, FoundInTheCurrentDirectoryInAnyCase) {
  for (const char* name : {"korvex.ovl", "KORVEX.OVL", "Korvex.Ovl"}) {
    SCOPED_TRACE(name);
    // A new current directory for each name, so that the file of an earlier pass cannot be the one
    // that is found.
    TempDir dir(TempDir::MAKE_CURRENT);
    put(dir.file(name), TABLE_FILE_SIZE);
    // An empty table again, or the lists loaded in the pass before could satisfy expect_loaded().
    table_ = BitTable{};
    ASSERT_TRUE(load(std::nullopt));
    expect_loaded();
  }
}

TEST_F(LoadTest, FoundInKoeWithOrWithoutTrailingSlash) {
  put(koe_.file("KORVEX.OVL"), TABLE_FILE_SIZE);
  for (const std::string& value : {koe_.path(), koe_.path() + "/"}) {
    SCOPED_TRACE(value);
    table_ = BitTable{};
    ASSERT_TRUE(load(value));
    expect_loaded();
  }
}

TEST_F(LoadTest, CurrentDirectoryComesBeforeKoe) {
  put(cwd_.file("korvex.ovl"), TABLE_FILE_SIZE);
  // One byte short gives the read error, so a successful load proves that this file was not the
  // one used.
  put(koe_.file("korvex.ovl"), TABLE_FILE_SIZE - 1);  // would fail
  ASSERT_TRUE(load(koe_.path()));
  expect_loaded();
}

TEST_F(LoadTest, LongerFileIsAccepted) {
  // The 1000 added bytes follow both lists. The load must ignore them, and expect_loaded()
  // compares just the two lists.
  put(cwd_.file("korvex.ovl"), TABLE_FILE_SIZE + 1000);
  ASSERT_TRUE(load(std::nullopt));
  expect_loaded();
}

TEST_F(LoadTest, NeitherHereNorKoeSet) {
  EXPECT_FALSE(load(std::nullopt));
  expect_failed(std::string("Environment variable 'KOE' not found, ") +
                "file 'KORVEX.OVL' cannot be located.\n" + NO_ATTEMPT);
}

TEST_F(LoadTest, NotInTheKoeDirectory) {
  // First a directory that exists without the file, then one that does not exist: both must give
  // the same message.
  for (const std::string& value : {koe_.path(), koe_.file("missing")}) {
    SCOPED_TRACE(value);
    table_ = BitTable{};
    CapturedStream messages;
    EXPECT_FALSE(
        load_table_file(table_, value, &platform::find_regular_ignoring_case, messages.get()));
    EXPECT_TRUE(table_.bit_correction_off);
    EXPECT_EQ(messages.text(), std::string("\nFile 'KORVEX.OVL' not found\n") + NO_ATTEMPT);
  }
}

// A directory of the name is no table file.
TEST_F(LoadTest, DirectoryOfTheNameIsPassedOver) {
  // The search must go on to KOE here instead of stopping at a name that cannot be read as a file.
  fs::create_directory(cwd_.file("korvex.ovl"));
  put(koe_.file("KORVEX.OVL"), TABLE_FILE_SIZE);
  ASSERT_TRUE(load(koe_.path()));
  expect_loaded();
}

TEST_F(LoadTest, ShortFileGivesTheReadError) {
  // The file ends one byte before the end of the repair list, then one byte before the end of the
  // syndrome list, then at once.
  for (std::size_t size : {TABLE_FILE_SIZE - 1, SYNDROME_LIST_SIZE - 1, std::size_t{0}}) {
    SCOPED_TRACE(size);
    put(cwd_.file("korvex.ovl"), size);
    table_ = BitTable{};
    CapturedStream messages;
    EXPECT_FALSE(load_table_file(table_, std::nullopt, &platform::find_regular_ignoring_case,
                                 messages.get()));
    EXPECT_TRUE(table_.bit_correction_off);
    EXPECT_FALSE(table_.loaded());
    EXPECT_EQ(messages.text(), std::string("\nError while reading in 'KORVEX.OVL'\n") + NO_ATTEMPT);
  }
}

TEST_F(LoadTest, AnyAlteredByteFailsTheIntegrityTest) {
  // The offsets sit at the edges of the lists: 58139 is the last syndrome byte, 58140 the first
  // column, 58141 the first mask and 96899 the last mask. At 58140 the flip turns column 8 into 9,
  // which is still a valid column, so the value alone does not give the damage away; the CRC has
  // to.
  for (std::ptrdiff_t at : {0, 1000, 58139, 58140, 58141, 96899}) {
    SCOPED_TRACE(at);
    put(cwd_.file("korvex.ovl"), TABLE_FILE_SIZE, at);
    table_ = BitTable{};
    CapturedStream messages;
    EXPECT_FALSE(load_table_file(table_, std::nullopt, &platform::find_regular_ignoring_case,
                                 messages.get()));
    EXPECT_TRUE(table_.bit_correction_off);
    EXPECT_FALSE(table_.loaded());
    EXPECT_EQ(messages.text(), std::string("'KORVEX.OVL' failed integrity test.\n") + NO_ATTEMPT);
  }
}

// A file made to pass both list CRCs while naming column 200 for its first syndrome would have
// the correction write past the line: it is refused like any damaged file. Four bytes of the
// next two entries are chosen (valid columns and masks) so the repair list CRC still holds.
TEST_F(LoadTest, ForgedFileWithAColumnOutsideTheLineIsRefused) {
  std::vector<std::uint8_t> bytes = generated();
  std::uint8_t* repairs = bytes.data() + SYNDROME_LIST_SIZE;
  repairs[0] = 200;
  // The register after the first entry, with column 200 in place and its mask unchanged.
  const std::uint32_t before = line_crc_update(CRC_START, repairs, 2);
  // Runs the CRC backwards from the expected end value over the untouched bytes from the fourth
  // entry on. The result is the register that must stand after byte 5, so bytes 2 to 5 have to
  // lead from `before` to `needed`.
  const std::uint32_t needed = line_crc_unwind(REPAIR_LIST_CRC, repairs + 6, REPAIR_LIST_SIZE - 6);
  bool forged = false;
  // Tries three of the four free bytes in turn and computes the fourth. Columns stay below 76 and
  // masks within 1 to 255, so column 200 remains the single value out of range.
  for (int c1 = 0; c1 < codec::CONTENT_COLUMNS && !forged; ++c1) {
    for (int m1 = 1; m1 < 256 && !forged; ++m1) {
      for (int c2 = 0; c2 < codec::CONTENT_COLUMNS && !forged; ++c2) {
        const std::uint8_t head[3] = {static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(m1),
                                      static_cast<std::uint8_t>(c2)};
        const std::uint32_t r = line_crc_update(before, head, 3);
        const std::uint32_t want = line_crc_unstep(needed, 0);  // register before the last byte
        // The last byte is XORed into the low eight bits of the register before the step, so it
        // can make up for a difference there and nowhere else. The higher bits must agree already.
        if ((want >> 8) != (r >> 8)) continue;
        // Unstepping with a zero byte gave the register with the last byte already XORed in, so
        // the difference is that byte: low bytes 0x5A and 0x13 call for 0x49.
        const auto m2 = static_cast<std::uint8_t>((want ^ r) & 0xFF);
        // A mask of 0 alters nothing and is not in any entry of the table, so it would be a second
        // reason to refuse the file.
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
  // Makes sure that the CRC really holds. Otherwise the load could fail for the checksum and the
  // test would say nothing about the column.
  ASSERT_EQ(line_crc_update(CRC_START, repairs, REPAIR_LIST_SIZE), REPAIR_LIST_CRC);
  support::write_file(cwd_.file("korvex.ovl"), bytes.data(), bytes.size());
  EXPECT_FALSE(load(std::nullopt));
  expect_failed(std::string("'KORVEX.OVL' failed integrity test.\n") + NO_ATTEMPT);
}

TEST(TableLookup, EverySyndromeIsFoundAtItsEntry) {
  TempDir dir(TempDir::MAKE_CURRENT);
  support::write_file(dir.file("korvex.ovl"), generated().data(), generated().size());
  BitTable table;
  CapturedStream messages;
  ASSERT_TRUE(
      load_table_file(table, std::nullopt, &platform::find_regular_ignoring_case, messages.get()));
  // The index matters as much as the hit, because the repair of a syndrome is read from the same
  // position in the other list.
  for (int n = 0; n < TABLE_ENTRIES; ++n) {
    ASSERT_EQ(find_syndrome(table, std::get<0>(entry(generated(), n))), n);
  }
  // None of these is in the table: 0 is the syndrome of an unaltered line, 0x186 and 0x188 enclose
  // the first entry, and 0x3FFFF1 follows the last. 0x400187 and 0xC00201 are the first two
  // entries with higher bits set, which a lookup that dropped those bits would wrongly find.
  for (std::uint32_t absent : {0u, 0x186u, 0x188u, 0x3FFFF1u, 0x3FFFFFu, 0x400187u, 0xC00201u}) {
    EXPECT_EQ(find_syndrome(table, absent), std::nullopt) << absent;
  }
}

}  // namespace
}  // namespace korvex::repair
