// The recovery encode on its own thread: the same recovery lines and digest as the encode on the
// caller's thread for blocks of any size, larger than its hand-over blocks too. (A run that ends
// early, its thread stopped, is tested with the encode job's failed writes.)
#include "recovery/background_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/sample_data.h"

namespace korvex::recovery {
namespace {

// A file of more lines than the encoder hands to its threads (41,667 lines).
constexpr std::size_t THREADED_FILE = 3'000'000;
static_assert(THREADED_FILE / SHARD_BYTES > BackgroundEncoder::THREADED_LINES);

struct Sample {
  std::vector<std::uint8_t> lines;
  std::int64_t size = 0;
  RecoveryLayout layout;

  Sample(std::size_t bytes, int percent) : size(std::int64_t(bytes)) {
    const std::string data = support::sample_bytes(bytes, 77);
    lines.assign((bytes + SHARD_BYTES - 1) / SHARD_BYTES * SHARD_BYTES, 0);
    std::copy(data.begin(), data.end(), lines.begin());
    const std::int64_t count = std::int64_t(lines.size()) / SHARD_BYTES;
    layout = plan_layout(count, recovery_line_count(count, percent));
  }
};

TEST(BackgroundEncoder, GivesWhatTheEncoderGivesOnTheCallersThread) {
  const Sample sample(THREADED_FILE, 10);
  RecoveryEncoder direct(sample.layout, sample.size);
  direct.add_lines(0, sample.lines.data(), sample.layout.data_lines);
  FileDigest expected_digest{};
  ASSERT_TRUE(direct.finish_digest(expected_digest));
  const auto expected = direct.recovery_lines();

  for (const std::int64_t block : {7, 512, 1500, 20000}) {
    SCOPED_TRACE(block);
    RecoveryEncoder encoder(sample.layout, sample.size);
    BackgroundEncoder background(encoder);
    for (std::int64_t first = 0; first < sample.layout.data_lines; first += block) {
      const std::int64_t count = std::min(block, sample.layout.data_lines - first);
      background.add_lines(first, sample.lines.data() + first * SHARD_BYTES, count);
    }
    background.finish();
    FileDigest digest{};
    ASSERT_TRUE(encoder.finish_digest(digest));
    EXPECT_EQ(digest, expected_digest);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), encoder.recovery_lines().begin(),
                           encoder.recovery_lines().end()));
  }
}

TEST(BackgroundEncoder, LinesReadIntoItsRoomsStayThereUntilTheNextRoom) {
  const Sample sample(THREADED_FILE, 10);
  RecoveryEncoder direct(sample.layout, sample.size);
  direct.add_lines(0, sample.lines.data(), sample.layout.data_lines);
  FileDigest expected_digest{};
  ASSERT_TRUE(direct.finish_digest(expected_digest));

  // Rooms of 700 lines, which do not fill a block of the hand-over evenly, as the part writer
  // asks for them: read into, announced, then read again while the threads may have the blocks
  // before.
  RecoveryEncoder encoder(sample.layout, sample.size);
  BackgroundEncoder background(encoder);
  constexpr std::int64_t ROOM = 700;
  for (std::int64_t first = 0; first < sample.layout.data_lines; first += ROOM) {
    const std::int64_t count = std::min(ROOM, sample.layout.data_lines - first);
    std::uint8_t* room = background.room(count);
    const std::uint8_t* lines = sample.lines.data() + first * SHARD_BYTES;
    std::copy(lines, lines + count * SHARD_BYTES, room);
    background.lines_written(first, count);
    ASSERT_TRUE(std::equal(lines, lines + count * SHARD_BYTES, room)) << "room at " << first;
  }
  background.finish();
  FileDigest digest{};
  ASSERT_TRUE(encoder.finish_digest(digest));
  EXPECT_EQ(digest, expected_digest);
  EXPECT_TRUE(std::equal(direct.recovery_lines().begin(), direct.recovery_lines().end(),
                         encoder.recovery_lines().begin(), encoder.recovery_lines().end()));
}

}  // namespace
}  // namespace korvex::recovery
