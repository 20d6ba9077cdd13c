// The line source: every raw line classified by its length, repaired where one character was
// lost, added or altered, the trailer and manifest lines told apart, data lines decoded to their
// line numbers, and the unusable ones counted.
#include "decoder/line_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/line_format.h"
#include "decoder/received_manifest.h"
#include "platform/files.h"
#include "recovery/manifest.h"
#include "repair/counters.h"
#include "support/part_sequence.h"
#include "support/sample_data.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace korvex::decoder {
namespace {

using repair::Counter;

constexpr std::int32_t FIRST_LINE = 400;
const std::string DATA = support::sample_bytes(20 * codec::PAYLOAD_BYTES, 7);

// Data line FIRST_LINE + `sequence` of DATA's blocks, as sent.
std::string sent(std::uint16_t sequence) { return support::data_line(DATA, sequence, sequence); }

// The digest line of a recovery file's manifest.
std::string digest_line() {
  recovery::Manifest manifest;
  manifest.digest.fill(0xA5);
  std::uint8_t parameters[codec::LINE_BUFFER_SIZE];
  std::uint8_t digest[codec::LINE_BUFFER_SIZE];
  recovery::build_manifest_lines(manifest, parameters, digest);
  return std::string(reinterpret_cast<const char*>(digest), codec::LINE_LENGTH);
}

struct Read {
  LineKind kind;
  std::int64_t number;
};

struct ClassifyCase {
  const char* name;
  std::string raw;  // the line as read, "\n" included
  ReadMode mode;
  Read expected;
  Counter counted;  // the one counter that grows by one
};

void PrintTo(const ClassifyCase& c, std::ostream* out) { *out << c.name; }

std::string altered(std::string line, std::size_t column, char mask) {
  line[column] ^= mask;
  return line;
}
std::string without(std::string line, std::size_t column) { return line.erase(column, 1); }
std::string with_added(std::string line, std::size_t column, char byte) {
  return line.insert(column, 1, byte);
}

class LineSourceCases : public ::testing::TestWithParam<ClassifyCase> {
 protected:
  support::TempDir dir_{support::TempDir::MAKE_CURRENT};
  support::TableBytes table_file_;
  repair::Counters counters_;
  repair::BitTable table_;
  repair::RepairContext repairs_{counters_, table_, table_file_};
};

TEST_P(LineSourceCases, ClassifiesRepairsAndNumbers) {
  const ClassifyCase& c = GetParam();
  dir_.write("PART", c.raw);
  LineSource source(*platform::LineReader::open("PART", 8192), FIRST_LINE, repairs_, nullptr);
  LineBuffer line{};
  const SourceLine read = source.read(line, c.mode);
  EXPECT_EQ(read.kind, c.expected.kind);
  if (c.expected.kind == LineKind::DATA) {
    EXPECT_EQ(read.number, c.expected.number);
    // The payload is the block that was sent.
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(line.data()) + codec::PAYLOAD_COLUMN,
                    codec::PAYLOAD_BYTES),
        DATA.substr(static_cast<std::size_t>(c.expected.number - FIRST_LINE) * codec::PAYLOAD_BYTES,
                    codec::PAYLOAD_BYTES));
  }
  std::array<std::uint16_t, repair::COUNTER_COUNT> counts{};
  if (c.counted != Counter::LINES_SKIPPED) counts[static_cast<int>(c.counted)] = 1;
  EXPECT_EQ(counters_.values, counts);
  EXPECT_EQ(source.read(line, c.mode).kind, LineKind::END_OF_FILE);
}

// LINES_SKIPPED, which no line source counts, stands for "no counter".
constexpr Counter NONE = Counter::LINES_SKIPPED;
constexpr ReadMode IN_SEQUENCE = ReadMode::IN_SEQUENCE;
constexpr ReadMode PROBING = ReadMode::PROBING;

const ClassifyCase CASES[] = {
    {"SoundLine", sent(3), IN_SEQUENCE, {LineKind::DATA, FIRST_LINE + 3}, NONE},
    {"AlteredCharacterInSequenceIsCorrected",
     altered(sent(3), 30, 0x11),
     IN_SEQUENCE,
     {LineKind::DATA, FIRST_LINE + 3},
     Counter::BIT_ERRORS_CORRECTED},
    {"LostCharacterIsInserted",
     without(sent(4), 50),
     PROBING,
     {LineKind::DATA, FIRST_LINE + 4},
     Counter::MISSING_BYTES_INSERTED},
    {"DoubledCharacterIsRemoved",
     with_added(sent(5), 20, sent(5)[20]),
     PROBING,
     {LineKind::DATA, FIRST_LINE + 5},
     Counter::DUPLICATE_BYTES},
    {"AddedCharacterIsRemoved",
     with_added(sent(6), 20, '\x01'),
     IN_SEQUENCE,
     {LineKind::DATA, FIRST_LINE + 6},
     Counter::RANDOM_BYTES_REMOVED},
    // Without check characters the line is taken as read.
    {"LineWithoutCheckCharacters",
     sent(7).substr(0, codec::CONTENT_COLUMNS) + "\n",
     IN_SEQUENCE,
     {LineKind::DATA, FIRST_LINE + 7},
     NONE},
    {"LengthNoRepairExplains",
     sent(8).substr(0, 77) + "\n",
     IN_SEQUENCE,
     {LineKind::UNUSABLE, -1},
     Counter::LINE_CORRUPTIONS},
    {"EmptyLineInSequence", "\n", IN_SEQUENCE, {LineKind::UNUSABLE, -1}, Counter::LINE_CORRUPTIONS},
    // Out of sequence a line of no usable length is passed over, and counted.
    {"ShortLinePassedOverOutOfSequence",
     "-e:\n" + sent(9),
     PROBING,
     {LineKind::DATA, FIRST_LINE + 9},
     Counter::LINE_CORRUPTIONS},
    // The trailer is recognised before any correction: a damaged check changes nothing.
    {"TrailerWithADamagedCheck",
     altered(support::trailer_line("R.L01", 0x5A6C2000, 20), 77, 1),
     IN_SEQUENCE,
     {LineKind::TRAILER, -1},
     NONE},
    {"EndOfFile", "", IN_SEQUENCE, {LineKind::END_OF_FILE, -1}, NONE},
};

INSTANTIATE_TEST_SUITE_P(Lines, LineSourceCases, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return info.param.name; });

class LineSourceTest : public ::testing::Test {
 protected:
  support::TempDir dir_{support::TempDir::MAKE_CURRENT};
  support::TableBytes table_file_;
  repair::Counters counters_;
  repair::BitTable table_;
  repair::RepairContext repairs_{counters_, table_, table_file_};
};

// Out of sequence no bit error is corrected: the line decodes to another number.
TEST_F(LineSourceTest, OutOfSequenceAnAlteredLineIsNotCorrected) {
  dir_.write("PART", altered(sent(3), 30, 0x11));
  LineSource source(*platform::LineReader::open("PART", 8192), FIRST_LINE, repairs_, nullptr);
  LineBuffer line{};
  const SourceLine read = source.read(line, PROBING);
  EXPECT_EQ(read.kind, LineKind::DATA);
  EXPECT_NE(read.number, FIRST_LINE + 3);
  EXPECT_EQ(counters_.values, decltype(counters_.values){});
}

// A recovery file's manifest lines go to its manifest; in any other file the same line is read
// as a line of the part.
TEST_F(LineSourceTest, ManifestLinesOfRecoveryFilesAreTaken) {
  dir_.write("PART", digest_line() + sent(0));
  ReceivedManifest manifest;
  LineSource recovery(*platform::LineReader::open("PART", 8192), 0, repairs_, &manifest);
  LineBuffer line{};
  EXPECT_EQ(recovery.read(line, IN_SEQUENCE).kind, LineKind::MANIFEST);
  ASSERT_EQ(manifest.digests.size(), 1u);
  EXPECT_EQ(manifest.digests[0][0], 0xA5);
  EXPECT_EQ(recovery.read(line, IN_SEQUENCE).number, 0);

  LineSource part(*platform::LineReader::open("PART", 8192), 0, repairs_, nullptr);
  EXPECT_EQ(part.read(line, IN_SEQUENCE).kind, LineKind::DATA);
}

// The next part in the same file numbers its lines from its own first line.
TEST_F(LineSourceTest, RenumberedForTheNextPartInTheFile) {
  dir_.write("PART", sent(1) + sent(2));
  LineSource source(*platform::LineReader::open("PART", 8192), FIRST_LINE, repairs_, nullptr);
  LineBuffer line{};
  EXPECT_EQ(source.read(line, IN_SEQUENCE).number, FIRST_LINE + 1);
  source.renumber(1000);
  EXPECT_EQ(source.read(line, IN_SEQUENCE).number, 1002);
}

}  // namespace
}  // namespace korvex::decoder
