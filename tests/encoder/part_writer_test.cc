// The part-writing loop over selected ranges: where parts begin, that the part count in every
// header is the number of parts written, and that no sequence value reaches 8192.
#include "encoder/part_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/line_format.h"
#include "parts/header_line.h"
#include "support/captured_console.h"
#include "support/part_file_reader.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex::encoder {
namespace {

using support::read_part;
using support::ReadLine;
using support::ReadPart;

TEST(CountParts, BreaksAtThePartSizeAndBeforeSequence8192) {
  constexpr int LIMIT = codec::DATA_SEQUENCE_LIMIT;
  const struct {
    std::vector<LineRange> ranges;
    int lines_per_part;
    int parts;
  } cases[] = {
      {{}, 200, 0},
      {{{0, 199}}, 200, 1},
      {{{0, 200}}, 200, 2},
      {{{0, 449}}, 200, 3},
      {{{5, 6}, {300, 301}}, 200, 1},
      {{{0, 0}, {LIMIT - 1, LIMIT - 1}}, 200, 1},  // the largest sequence value still fits
      {{{0, 0}, {LIMIT, LIMIT}}, 200, 2},          // one more does not
      {{{0, 9000}}, parts::MAX_LINES_PER_PART, 2},
      {{{0, 10}, {8100, 8300}, {20000, 20000}}, 300, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_parts(c.ranges, c.lines_per_part), c.parts)
        << c.ranges.size() << " ranges, " << c.lines_per_part;
  }
}

class WriteParts : public ::testing::Test {
 protected:
  // Writes the parts of `ranges` over a file of `size` bytes and reads them back.
  std::vector<ReadPart> write(std::size_t size, const std::vector<LineRange>& ranges,
                              int lines_per_part) {
    bytes_ = support::sample_bytes(size, 7);
    dir_.write("data.bin", bytes_);
    auto data = platform::ByteReader::open("data.bin", 4096);
    PartSequence sequence;
    sequence.base_name = "DATA";
    sequence.letter = 'C';
    sequence.header.file_name = "DATA.BIN";
    sequence.header.file_size = static_cast<std::int32_t>(size);
    sequence.header.lines_per_part = static_cast<std::uint16_t>(lines_per_part);
    sequence.header.part_count = static_cast<std::uint16_t>(count_parts(ranges, lines_per_part));
    sequence.header.creation_stamp = 0x12345678;
    sequence.header.tag = "COR";
    const int written = write_parts(sequence, ranges, *data, 4096, console_.console());
    EXPECT_EQ(written, sequence.header.part_count);
    std::vector<ReadPart> parts;
    for (int k = 1; k <= written; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "DATA.C%02X", k);
      parts.push_back(read_part(dir_.read(name)));
      EXPECT_TRUE(parts.back().well_formed) << name << ": " << parts.back().fault;
      EXPECT_EQ(parts.back().header.part_count, written);
    }
    return parts;
  }

  // The line numbers the parts carry, each checked against the file's block.
  std::vector<std::int32_t> carried_lines(const std::vector<ReadPart>& parts) {
    std::vector<std::int32_t> lines;
    for (const ReadPart& p : parts) {
      for (const ReadLine& line : p.lines) EXPECT_LT(line.sequence, codec::DATA_SEQUENCE_LIMIT);
      const std::vector<std::int32_t> numbers = support::carried_lines(p, bytes_);
      lines.insert(lines.end(), numbers.begin(), numbers.end());
    }
    return lines;
  }

  support::TempDir dir_{support::TempDir::MAKE_CURRENT};
  support::CapturedConsole console_;
  std::string bytes_;
};

TEST_F(WriteParts, DistantRangesShareAPartWithGrowingSequenceValues) {
  const auto parts = write(400 * codec::PAYLOAD_BYTES, {{5, 6}, {300, 301}}, 200);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].header.first_line, 5);
  std::vector<int> sequences;
  for (const ReadLine& line : parts[0].lines) sequences.push_back(line.sequence);
  EXPECT_EQ(sequences, (std::vector<int>{0, 1, 295, 296}));
  EXPECT_EQ(parts[0].trailer.sequence, 297);
  EXPECT_EQ(carried_lines(parts), (std::vector<std::int32_t>{5, 6, 300, 301}));
}

TEST_F(WriteParts, ANewPartOpensBeforeASequenceValueWouldReach8192) {
  // 8300 blocks, the last one short: lines 0 and 8191 share a part, 8192 opens the next.
  constexpr int LIMIT = codec::DATA_SEQUENCE_LIMIT;
  const auto parts =
      write(8299 * codec::PAYLOAD_BYTES + 10, {{0, 0}, {LIMIT - 1, LIMIT}, {8299, 8299}}, 200);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].header.first_line, 0);
  EXPECT_EQ(parts[1].header.first_line, LIMIT);
  EXPECT_EQ(parts[0].trailer.sequence, LIMIT);
  EXPECT_EQ(carried_lines(parts), (std::vector<std::int32_t>{0, LIMIT - 1, LIMIT, 8299}));
}

TEST_F(WriteParts, PartsSplitInsideARange) {
  const auto parts = write(500 * codec::PAYLOAD_BYTES, {{10, 300}, {320, 478}}, 200);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].header.first_line, 210);
  EXPECT_EQ(parts[2].header.first_line, 429);
  EXPECT_EQ(parts[2].lines.size(), 50u);
  EXPECT_EQ(carried_lines(parts).size(), 450u);
}

// A part goes to its file in blocks of 512 lines: parts whose header, data lines, trailer and
// end lines end right at a block's edge or just past it must come out whole all the same.
TEST_F(WriteParts, PartsEndingAtTheEdgeOfAnOutputBlockAreWhole) {
  for (int lines_per_part : {510, 511, 512, 1022, 1023}) {
    SCOPED_TRACE(lines_per_part);
    const int lines = 2 * lines_per_part + 1;
    const auto parts =
        write(std::size_t(lines) * codec::PAYLOAD_BYTES, {{0, lines - 1}}, lines_per_part);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].lines.size(), std::size_t(lines_per_part));
    EXPECT_EQ(carried_lines(parts).size(), std::size_t(lines));
  }
}

}  // namespace
}  // namespace korvex::encoder
