// The stripes of a transfer: how many, and how many data and recovery shards each one holds.
// Both sides derive them from the two line counts alone, so the manifest only confirms them.
#include "recovery/recovery_layout.h"

namespace korvex::recovery {

namespace {

// The positions below `end` that stripe `stripe` of `stripes` holds: p = stripe, stripe +
// stripes, ... below end.
std::int64_t positions_below(std::int64_t end, std::int64_t stripe, std::int64_t stripes) {
  return end > stripe ? (end - stripe + stripes - 1) / stripes : 0;
}

}  // namespace

RecoveryLayout plan_layout(std::int64_t data_lines, std::int64_t recovery_lines) {
  RecoveryLayout layout{data_lines, recovery_lines, 0};
  // Stripe 0 holds the most positions, ceil(positions / stripes); that many must fit a stripe.
  layout.stripes = (layout.positions() + MAX_STRIPE_SHARDS - 1) / MAX_STRIPE_SHARDS;
  if (layout.stripes < 1) layout.stripes = 1;
  return layout;
}

bool is_planned_layout(const RecoveryLayout& layout) {
  if (layout.data_lines < 1 || layout.recovery_lines < 1) return false;
  if (layout.recovery_lines > recovery_line_count(layout.data_lines, MAX_RECOVERY_PERCENT)) {
    return false;
  }
  // With at most half as many recovery lines as data lines, stripes <= data_lines, so every
  // stripe holds a data shard.
  return layout == plan_layout(layout.data_lines, layout.recovery_lines);
}

StripeShape stripe_shape(const RecoveryLayout& layout, std::int64_t stripe) {
  const auto data = positions_below(layout.data_lines, stripe, layout.stripes);
  const auto all = positions_below(layout.positions(), stripe, layout.stripes);
  return {static_cast<int>(data), static_cast<int>(all - data)};
}

}  // namespace korvex::recovery
