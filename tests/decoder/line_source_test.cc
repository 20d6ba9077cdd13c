// The line source: every raw line classified by its length, repaired where one character was
// lost, added or altered or where text stands before it, the trailer and manifest lines told
// apart, data lines decoded to their line numbers, and the unusable ones counted.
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
  LineSource source(*platform::LineReader::open("PART", 8192), {FIRST_LINE}, repairs_, nullptr);
  LineBuffer line{};
  const SourceLine read = source.read(line, c.mode);
  EXPECT_EQ(read.kind, c.expected.kind);
  if (c.expected.kind == LineKind::DATA || c.expected.kind == LineKind::UNCHECKED) {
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
    {"AlteredCharacterOutOfSequenceIsCorrected",
     altered(sent(3), 30, 0x11),
     PROBING,
     {LineKind::DATA, FIRST_LINE + 3},
     Counter::BIT_ERRORS_CORRECTED},
    {"AlteredCheckCharacterIsCorrected",
     altered(sent(3), 77, 0x04),
     PROBING,
     {LineKind::DATA, FIRST_LINE + 3},
     Counter::BIT_ERRORS_CORRECTED},
    // Two altered characters: no correction makes it match, and it is no line of the part.
    {"FailedCheckIsNoLine",
     altered(altered(sent(3), 30, 0x11), 40, 0x11),
     IN_SEQUENCE,
     {LineKind::UNUSABLE, -1},
     Counter::BIT_ERRORS_UNCORRECTED},
    {"LostCharacterIsInserted",
     without(sent(4), 50),
     PROBING,
     {LineKind::DATA, FIRST_LINE + 4},
     Counter::MISSING_BYTES_INSERTED},
    // A check character altered into CR, on disk CR CR LF: the reader takes the CRs before the
    // LF as the line end, and the last check character is put back; one before stays a bad
    // check character.
    {"LastCheckCharacterAlteredIntoCarriageReturn",
     sent(4).substr(0, codec::NEWLINE_COLUMN - 1) + "\r\r\n",
     IN_SEQUENCE,
     {LineKind::DATA, FIRST_LINE + 4},
     Counter::MISSING_BYTES_INSERTED},
    {"FirstCheckCharacterAlteredIntoCarriageReturn",
     altered(sent(4), codec::CHECK_COLUMN, sent(4)[codec::CHECK_COLUMN] ^ '\r'),
     IN_SEQUENCE,
     {LineKind::DATA, FIRST_LINE + 4},
     Counter::BIT_ERRORS_CORRECTED},
    {"LostCheckCharacterIsInserted",
     without(sent(4), 78),
     IN_SEQUENCE,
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
    // A modem's noise or a pager's prompt in front of a line, or noise after it.
    {"TextBeforeTheLineIsRemoved",
     "ENTER = continue, A = Abort -->" + sent(6),
     IN_SEQUENCE,
     {LineKind::DATA, FIRST_LINE + 6},
     Counter::RANDOM_BYTES_REMOVED},
    {"NoiseAfterTheLineIsRemoved",
     sent(6).substr(0, codec::CONTENT_COLUMNS + 3) + "\x8e\xff~\n",
     PROBING,
     {LineKind::DATA, FIRST_LINE + 6},
     Counter::RANDOM_BYTES_REMOVED},
    // Without check characters the line is decoded, for its place to confirm.
    {"LineWithoutCheckCharacters",
     sent(7).substr(0, codec::CONTENT_COLUMNS) + "\n",
     IN_SEQUENCE,
     {LineKind::UNCHECKED, FIRST_LINE + 7},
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
    // The trailer is recognised whatever its check says.
    {"TrailerWithADamagedCheck",
     altered(support::trailer_line("R.L01", 0x5A6C2000, 20), 77, 1),
     IN_SEQUENCE,
     {LineKind::TRAILER, -1},
     Counter::BIT_ERRORS_CORRECTED},
    {"TrailerWithTwoDamagedCharacters",
     altered(altered(support::trailer_line("R.L01", 0x5A6C2000, 20), 77, 1), 20, 1),
     IN_SEQUENCE,
     {LineKind::TRAILER, -1},
     Counter::BIT_ERRORS_UNCORRECTED},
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

// Two lines that lost the line feed between them are split at the CR that stayed, or where the
// line feed became another character after it.
TEST_F(LineSourceTest, LinesMergedByALostLineFeedAreSplitAtTheirCarriageReturn) {
  const auto line_end_lost = [](std::string line, const char* instead) {
    return line.replace(line.size() - 1, 1, instead);
  };
  dir_.write("PART", line_end_lost(sent(1), "\r") + line_end_lost(sent(2), "\rq") + sent(3));
  LineSource source(*platform::LineReader::open("PART", 8192), {FIRST_LINE}, repairs_, nullptr);
  LineBuffer line{};
  for (std::int64_t number = FIRST_LINE + 1; number <= FIRST_LINE + 2; ++number) {
    const SourceLine read = source.read(line, IN_SEQUENCE);
    EXPECT_EQ(read.kind, LineKind::DATA);
    EXPECT_EQ(read.number, number);
  }
  // The character the line feed became stands before line 3: removed as text before a line.
  EXPECT_EQ(source.read(line, IN_SEQUENCE).number, FIRST_LINE + 3);
  EXPECT_EQ(source.read(line, IN_SEQUENCE).kind, LineKind::END_OF_FILE);
  EXPECT_EQ(counters_.values[static_cast<int>(Counter::MISSING_BYTES_INSERTED)], 2);
  EXPECT_EQ(counters_.values[static_cast<int>(Counter::RANDOM_BYTES_REMOVED)], 1);

  // Noise ended by a CR whose line feed was lost, before a whole line: the line after the CR is
  // read alone, not run together with the next one.
  dir_.write("PART", "ab\r" + sent(4) + sent(5));
  LineSource noisy(*platform::LineReader::open("PART", 8192), {FIRST_LINE}, repairs_, nullptr);
  EXPECT_EQ(noisy.read(line, IN_SEQUENCE).kind, LineKind::UNUSABLE);
  EXPECT_EQ(noisy.read(line, IN_SEQUENCE).number, FIRST_LINE + 4);
  EXPECT_EQ(noisy.read(line, IN_SEQUENCE).number, FIRST_LINE + 5);
  EXPECT_EQ(noisy.read(line, IN_SEQUENCE).kind, LineKind::END_OF_FILE);
}

// A recovery file's manifest lines go to its manifest; in a part's file the same line says
// that a recovery file whose header was lost follows: the part ends there, and nothing after it
// is read as the part's.
TEST_F(LineSourceTest, ManifestLinesOfRecoveryFilesAreTaken) {
  dir_.write("PART", digest_line() + sent(0));
  ReceivedManifest manifest;
  LineSource recovery(*platform::LineReader::open("PART", 8192), {0}, repairs_, &manifest);
  LineBuffer line{};
  EXPECT_EQ(recovery.read(line, IN_SEQUENCE).kind, LineKind::MANIFEST);
  ASSERT_EQ(manifest.digests.size(), 1u);
  EXPECT_EQ(manifest.digests[0][0], 0xA5);
  EXPECT_EQ(recovery.read(line, IN_SEQUENCE).number, 0);

  LineSource part(*platform::LineReader::open("PART", 8192), {0}, repairs_, nullptr);
  EXPECT_EQ(part.read(line, IN_SEQUENCE).kind, LineKind::END_OF_FILE);
  EXPECT_TRUE(part.boundary_lost());
  EXPECT_EQ(part.read(line, IN_SEQUENCE).kind, LineKind::END_OF_FILE);
}

// A part's lines carry each sequence value once. Lines with the values of lines of the part that
// the next one followed, but other bytes, are the next part's (its header lost) when two of them
// follow each other: the part ends there. A repetition has the same bytes; a single foreign line,
// which no next line follows, gives way to the part's own line of its value; one alone after the
// part's own line of its value is taken as any line out of place (the sequencer drops it).
TEST_F(LineSourceTest, LinesOfAnotherPartEndThePart) {
  const std::string foreign = support::data_line(DATA, 17, 3);
  dir_.write("PART", sent(0) + sent(1) + sent(2) + foreign + sent(1) + sent(3) + sent(4) +
                         support::data_line(DATA, 15, 1) + sent(5) +
                         support::data_line(DATA, 16, 1) + support::data_line(DATA, 17, 2) +
                         sent(6));
  LineSource part(*platform::LineReader::open("PART", 8192), {FIRST_LINE}, repairs_, nullptr);
  LineBuffer line{};
  for (const int sequence : {0, 1, 2, 3, 1, 3, 4, 1, 5, 1}) {
    const SourceLine read = part.read(line, IN_SEQUENCE);
    EXPECT_EQ(read.kind, LineKind::DATA);
    EXPECT_EQ(read.number, FIRST_LINE + sequence);
  }
  EXPECT_FALSE(part.boundary_lost());
  EXPECT_EQ(part.read(line, IN_SEQUENCE).kind, LineKind::END_OF_FILE);
  EXPECT_TRUE(part.boundary_lost());
  EXPECT_EQ(part.read(line, IN_SEQUENCE).kind, LineKind::END_OF_FILE);  // line 6 is not read
}

// A recovery file that goes on with another part's lines ends there, but the manifest it carries
// before its trailer is still taken: its digest must not go unread.
TEST_F(LineSourceTest, ARecoveryFileCutShortStillGivesTheManifestAfterTheCut) {
  dir_.write("PART", sent(0) + sent(1) + sent(2) + sent(3) + support::data_line(DATA, 16, 1) +
                         support::data_line(DATA, 17, 2) + sent(4) + digest_line());
  ReceivedManifest manifest;
  LineSource recovery(*platform::LineReader::open("PART", 8192), {FIRST_LINE}, repairs_, &manifest);
  LineBuffer line{};
  for (const int sequence : {0, 1, 2, 3, 1}) {
    EXPECT_EQ(recovery.read(line, IN_SEQUENCE).number, FIRST_LINE + sequence);
  }
  EXPECT_EQ(recovery.read(line, IN_SEQUENCE).kind, LineKind::END_OF_FILE);
  EXPECT_TRUE(recovery.boundary_lost());
  ASSERT_EQ(manifest.digests.size(), 1u);
  EXPECT_EQ(manifest.digests[0][0], 0xA5);
}

// A line whose sequence value lies beyond the part is no line of it, however sound: a line of
// another part, or one that a repair made into another line than was sent.
TEST_F(LineSourceTest, LineBeyondItsPartIsNoneOfIt) {
  dir_.write("PART", sent(7) + sent(4));
  LineSource source(*platform::LineReader::open("PART", 8192), {FIRST_LINE, 5}, repairs_, nullptr);
  LineBuffer line{};
  EXPECT_EQ(source.read(line, PROBING).kind, LineKind::UNUSABLE);
  EXPECT_EQ(source.read(line, PROBING).number, FIRST_LINE + 4);
  EXPECT_EQ(counters_.values[static_cast<int>(Counter::LINE_CORRUPTIONS)], 1);
}

// The next part in the same file numbers its lines from its own first line.
TEST_F(LineSourceTest, RenumberedForTheNextPartInTheFile) {
  dir_.write("PART", sent(1) + sent(2));
  LineSource source(*platform::LineReader::open("PART", 8192), {FIRST_LINE}, repairs_, nullptr);
  LineBuffer line{};
  EXPECT_EQ(source.read(line, IN_SEQUENCE).number, FIRST_LINE + 1);
  source.renumber({1000});
  EXPECT_EQ(source.read(line, IN_SEQUENCE).number, 1002);
}

}  // namespace
}  // namespace korvex::decoder
