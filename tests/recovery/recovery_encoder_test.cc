// The streaming encode of a whole transfer against the reference code applied stripe by stripe,
// in any size of block, with the digest of the file's bytes; and the transfer rebuilt from what
// is left after a lost stretch or scattered losses within each stripe's share.
#include "recovery/recovery_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "reference/gf256_reference.h"
#include "support/sample_data.h"
#include "support/transfer_rebuild.h"

namespace korvex::recovery {
namespace {

using support::Arrival;
using support::rebuild_transfer;
using Bytes = std::vector<std::uint8_t>;

// A data file of `size` bytes as its data lines: SHARD_BYTES each, the last one zero-padded.
Bytes data_lines_of(const std::string& file) {
  Bytes lines((file.size() + SHARD_BYTES - 1) / SHARD_BYTES * SHARD_BYTES, 0);
  std::copy(file.begin(), file.end(), lines.begin());
  return lines;
}

// The recovery lines of `layout` by the reference: every stripe's data shards gathered and
// encoded whole, its recovery shards put back at their positions.
Bytes reference_recovery(const RecoveryLayout& layout, const Bytes& lines) {
  Bytes recovery(static_cast<std::size_t>(layout.recovery_lines) * SHARD_BYTES);
  for (std::int64_t stripe = 0; stripe < layout.stripes; ++stripe) {
    const StripeShape shape = stripe_shape(layout, stripe);
    std::vector<Bytes> data;
    for (int i = 0; i < shape.data_shards; ++i) {
      const auto at = lines.begin() + position_of(layout, {stripe, i}) * SHARD_BYTES;
      data.emplace_back(at, at + SHARD_BYTES);
    }
    const auto shards = reference::encode_shards(data, shape.recovery_shards);
    for (int r = 0; r < shape.recovery_shards; ++r) {
      const std::int64_t j =
          position_of(layout, {stripe, shape.data_shards + r}) - layout.data_lines;
      std::copy(shards[std::size_t(r)].begin(), shards[std::size_t(r)].end(),
                recovery.begin() + j * SHARD_BYTES);
    }
  }
  return recovery;
}

// Encodes `lines` in blocks of `block` lines; returns the recovery lines and sets `digest`.
Bytes encode(const RecoveryLayout& layout, const Bytes& lines, std::int64_t file_size,
             std::int64_t block, FileDigest& digest) {
  RecoveryEncoder encoder(layout, file_size);
  for (std::int64_t first = 0; first < layout.data_lines; first += block) {
    const std::int64_t count = std::min(block, layout.data_lines - first);
    encoder.add_lines(first, lines.data() + first * SHARD_BYTES, count);
  }
  EXPECT_TRUE(encoder.finish_digest(digest));
  const auto out = encoder.recovery_lines();
  return Bytes(out.begin(), out.end());
}

TEST(RecoveryEncoder, RecoveryLinesEqualTheReferenceInEveryBlockSize) {
  for (const auto& [size, percent] : {std::pair{1, 1}, std::pair{100, 50}, std::pair{16704, 10},
                                      std::pair{100000, 10}, std::pair{54321, 3}}) {
    SCOPED_TRACE(testing::Message() << size << " bytes at " << percent << "%");
    const std::string file = support::sample_bytes(std::size_t(size), std::uint64_t(size));
    const Bytes lines = data_lines_of(file);
    const std::int64_t data_lines = std::int64_t(lines.size()) / SHARD_BYTES;
    const RecoveryLayout layout = plan_layout(data_lines, recovery_line_count(data_lines, percent));
    const Bytes expected = reference_recovery(layout, lines);
    const std::optional<FileDigest> file_digest =
        sha256({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
    ASSERT_TRUE(file_digest);
    // One line at a time, blocks that do not divide the stripes, and the part writer's blocks.
    for (const std::int64_t block : {1, 7, 512, 100000}) {
      FileDigest digest{};
      EXPECT_EQ(encode(layout, lines, size, block, digest), expected) << "blocks of " << block;
      // The digest covers the file's bytes, not the zeros that complete its last line.
      EXPECT_EQ(digest, *file_digest) << "blocks of " << block;
    }
  }
}

// The transfer of a file encoded at `percent`, with its shards before any loss.
struct Transfer {
  RecoveryLayout layout;
  Bytes shards;

  Transfer(std::size_t size, int percent) {
    const Bytes lines = data_lines_of(support::sample_bytes(size, size + 5));
    const std::int64_t data_lines = std::int64_t(lines.size()) / SHARD_BYTES;
    layout = plan_layout(data_lines, recovery_line_count(data_lines, percent));
    FileDigest digest{};
    shards = lines;
    const Bytes recovery = encode(layout, lines, std::int64_t(size), 512, digest);
    shards.insert(shards.end(), recovery.begin(), recovery.end());
  }

  // The transfer with the positions of `lost` overwritten and marked missing.
  Arrival arrive_without(const std::vector<bool>& lost) const {
    Arrival arrival{shards, std::vector<bool>(lost.size())};
    for (std::size_t p = 0; p < lost.size(); ++p) {
      arrival.present[p] = !lost[p];
      if (lost[p]) {
        std::fill_n(arrival.shards.begin() + std::int64_t(p) * SHARD_BYTES, SHARD_BYTES, 0x5A);
      }
    }
    return arrival;
  }

  bool data_restored(const Arrival& arrival) const {
    return std::equal(shards.begin(), shards.begin() + layout.data_lines * SHARD_BYTES,
                      arrival.shards.begin());
  }
};

TEST(RecoveryRebuild, ALostStretchUpToTheRecoveryCountLessItsRoundingIsRebuilt) {
  for (const auto& [size, percent] :
       {std::pair{100000, 10}, std::pair{30000, 50}, std::pair{250000, 1}, std::pair{700, 25}}) {
    const Transfer transfer(std::size_t(size), percent);
    const RecoveryLayout& layout = transfer.layout;
    const std::int64_t stretch = layout.recovery_lines - layout.recovery_lines % layout.stripes;
    const std::int64_t last_start = layout.positions() - stretch;
    // From the first line, inside the parts, across the end of the data lines into the recovery
    // lines, and the last lines of all.
    for (const std::int64_t first :
         {std::int64_t{0}, layout.data_lines / 3, layout.data_lines - stretch / 2, last_start}) {
      SCOPED_TRACE(testing::Message() << size << " bytes at " << percent << "%: " << stretch
                                      << " lines lost from position " << first);
      std::vector<bool> lost(std::size_t(layout.positions()), false);
      std::fill_n(lost.begin() + std::max<std::int64_t>(first, 0), stretch, true);
      Arrival arrival = transfer.arrive_without(lost);
      EXPECT_EQ(rebuild_transfer(layout, arrival), 0);
      EXPECT_TRUE(transfer.data_restored(arrival));
    }
  }
}

TEST(RecoveryRebuild, ScatteredLossesWithinEachStripesShareAreRebuilt) {
  support::Rng rng(41);
  const Transfer transfer(200000, 10);
  const RecoveryLayout& layout = transfer.layout;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // Each stripe loses as many shards as it has recovery shards, at random places in it.
    std::vector<bool> lost(std::size_t(layout.positions()), false);
    for (std::int64_t stripe = 0; stripe < layout.stripes; ++stripe) {
      const StripeShape shape = stripe_shape(layout, stripe);
      for (int taken = 0; taken < shape.recovery_shards;) {
        const int index = static_cast<int>(rng.below(std::size_t(shape.shards())));
        const std::size_t p = std::size_t(position_of(layout, {stripe, index}));
        if (!lost[p]) {
          lost[p] = true;
          ++taken;
        }
      }
    }
    Arrival arrival = transfer.arrive_without(lost);
    EXPECT_EQ(rebuild_transfer(layout, arrival), 0);
    EXPECT_TRUE(transfer.data_restored(arrival));
  }
}

TEST(RecoveryRebuild, AStripeThatLostMoreThanItsShareIsLeftAndTheOthersRebuilt) {
  const Transfer transfer(100000, 10);
  const RecoveryLayout& layout = transfer.layout;
  std::vector<bool> lost(std::size_t(layout.positions()), false);
  // Stripe 0 loses one shard more than it can fill, stripe 1 exactly its share.
  for (int stripe = 0; stripe < 2; ++stripe) {
    const int count = stripe_shape(layout, stripe).recovery_shards + (stripe == 0 ? 1 : 0);
    for (int i = 0; i < count; ++i) lost[std::size_t(position_of(layout, {stripe, i}))] = true;
  }
  Arrival arrival = transfer.arrive_without(lost);
  EXPECT_EQ(rebuild_transfer(layout, arrival), 1);
  for (std::int64_t line = 0; line < layout.data_lines; ++line) {
    const bool in_stripe_0 = place_of(layout, line).stripe == 0;
    const bool equal = std::equal(arrival.shards.begin() + line * SHARD_BYTES,
                                  arrival.shards.begin() + (line + 1) * SHARD_BYTES,
                                  transfer.shards.begin() + line * SHARD_BYTES);
    ASSERT_EQ(equal, !(in_stripe_0 && lost[std::size_t(line)])) << "line " << line;
  }
}

}  // namespace
}  // namespace korvex::recovery
