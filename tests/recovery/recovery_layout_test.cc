// The layout of a transfer's shards: recovery counts rounded up, the fewest stripes within 255
// shards, shapes that add up to every position, and a lost stretch spread so evenly that each
// stripe it touches keeps enough shards whenever it is no longer than the recovery lines allow.
#include "recovery/recovery_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "codec/line_format.h"
#include "parts/header_line.h"

namespace korvex::recovery {
namespace {

// The data lines of the largest file a header holds.
constexpr std::int64_t LARGEST_FILE_LINES =
    (parts::MAX_FILE_SIZE + codec::PAYLOAD_BYTES - 1) / codec::PAYLOAD_BYTES;

TEST(RecoveryLayout, CountsAndStripesOfKnownTransfers) {
  const struct {
    std::int64_t data_lines;
    int percent;
    RecoveryLayout expected;
  } cases[] = {
      {1, 1, {1, 1, 1}},
      {1, 50, {1, 1, 1}},
      {3, 50, {3, 2, 1}},
      {100, 1, {100, 1, 1}},
      {101, 1, {101, 2, 1}},  // 1.01 lines, rounded up
      {200, 10, {200, 20, 1}},
      {232, 10, {232, 24, 2}},  // 256 shards: one more than a stripe holds
      {1389, 10, {1389, 139, 6}},
      {LARGEST_FILE_LINES, 10, {138889, 13889, 600}},
      {LARGEST_FILE_LINES, 50, {138889, 69445, 817}},
      {LARGEST_FILE_LINES, 1, {138889, 1389, 551}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.data_lines << " lines at " << c.percent << "%");
    const RecoveryLayout layout =
        plan_layout(c.data_lines, recovery_line_count(c.data_lines, c.percent));
    EXPECT_EQ(layout, c.expected);
    EXPECT_TRUE(is_planned_layout(layout));
  }
  EXPECT_EQ(recovery_line_count(0, 10), 0);
}

// The shape of every stripe by counting its positions one by one.
std::vector<StripeShape> counted_shapes(const RecoveryLayout& layout) {
  std::vector<StripeShape> shapes(static_cast<std::size_t>(layout.stripes));
  for (std::int64_t p = 0; p < layout.positions(); ++p) {
    const ShardPlace place = place_of(layout, p);
    EXPECT_EQ(position_of(layout, place), p);
    StripeShape& shape = shapes[static_cast<std::size_t>(place.stripe)];
    // Data shards take the first indices of their stripe, recovery shards the ones after.
    EXPECT_EQ(place.index, shape.shards()) << "position " << p;
    ++(p < layout.data_lines ? shape.data_shards : shape.recovery_shards);
  }
  return shapes;
}

TEST(RecoveryLayout, ShapesHoldEveryPositionWithinAStripeAndNoStripeLess) {
  for (std::int64_t data_lines : {1, 2, 9, 170, 254, 255, 256, 1000, 4097, 25500, 30000}) {
    for (int percent : {1, 2, 7, 10, 33, 50}) {
      SCOPED_TRACE(testing::Message() << data_lines << " lines at " << percent << "%");
      const RecoveryLayout layout =
          plan_layout(data_lines, recovery_line_count(data_lines, percent));
      const std::vector<StripeShape> counted = counted_shapes(layout);
      int largest = 0;
      for (std::int64_t stripe = 0; stripe < layout.stripes; ++stripe) {
        const StripeShape shape = stripe_shape(layout, stripe);
        ASSERT_EQ(shape, counted[static_cast<std::size_t>(stripe)]) << "stripe " << stripe;
        EXPECT_GE(shape.data_shards, 1);
        largest = std::max(largest, shape.shards());
      }
      EXPECT_LE(largest, MAX_STRIPE_SHARDS);
      // One stripe fewer would not hold them.
      EXPECT_GT(layout.positions(), (layout.stripes - 1) * MAX_STRIPE_SHARDS);
    }
  }
}

TEST(RecoveryLayout, ALostStretchOfTheRecoveryCountLessItsRoundingLeavesEveryStripeEnough) {
  for (std::int64_t data_lines : {1, 7, 300, 1389, 5000, 12345}) {
    for (int percent : {1, 3, 10, 25, 50}) {
      SCOPED_TRACE(testing::Message() << data_lines << " lines at " << percent << "%");
      const RecoveryLayout layout =
          plan_layout(data_lines, recovery_line_count(data_lines, percent));
      const std::int64_t stretch = layout.recovery_lines - layout.recovery_lines % layout.stripes;
      std::vector<int> recovery(static_cast<std::size_t>(layout.stripes));
      for (std::int64_t s = 0; s < layout.stripes; ++s) {
        recovery[std::size_t(s)] = stripe_shape(layout, s).recovery_shards;
      }
      // Every place the stretch can begin: in the parts, across their end, in the recovery lines.
      // The window of lost positions slides one position at a time.
      std::vector<int> lost(recovery.size());
      auto stripe_of = [&](std::int64_t p) { return std::size_t(place_of(layout, p).stripe); };
      for (std::int64_t p = 0; p < stretch; ++p) ++lost[stripe_of(p)];
      for (std::int64_t first = 0;; ++first) {
        for (std::size_t s = 0; s < lost.size(); ++s) {
          ASSERT_LE(lost[s], recovery[s]) << "stretch from " << first << ", stripe " << s;
        }
        if (first + stretch >= layout.positions()) break;
        --lost[stripe_of(first)];
        ++lost[stripe_of(first + stretch)];
      }
    }
  }
}

TEST(RecoveryLayout, OnlyPlannedLayoutsAreTakenForPlanned) {
  const RecoveryLayout planned = plan_layout(1389, 139);
  ASSERT_TRUE(is_planned_layout(planned));
  const RecoveryLayout refused[] = {
      {1389, 139, 5},  // stripes of 306 shards
      {1389, 139, 7},  // more stripes than needed
      {1389, 0, 1},    // no recovery line
      {0, 1, 1},       // no data line
      {1389, 696, 9},  // more than half the data lines
      {-5, 3, 1},
  };
  for (const RecoveryLayout& layout : refused) {
    EXPECT_FALSE(is_planned_layout(layout))
        << layout.data_lines << " " << layout.recovery_lines << " " << layout.stripes;
  }
}

}  // namespace
}  // namespace korvex::recovery
