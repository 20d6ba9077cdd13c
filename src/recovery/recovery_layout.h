// Where every data line and every recovery line of a transfer stands in the erasure code: the
// number of recovery lines, the stripes, their shapes and the interleave that spreads them.
#pragma once

#include <cstdint>

#include "codec/line_format.h"

namespace korvex::recovery {

// One line's 72 payload bytes, as the line codec carries them, are one shard of the code.
inline constexpr int SHARD_BYTES = codec::PAYLOAD_BYTES;
// Data and recovery shards of one stripe together: a Reed-Solomon code over GF(2^8) has at most
// 255 distinct evaluation points besides zero.
inline constexpr int MAX_STRIPE_SHARDS = 255;
// The whole percents of the data lines that "-r" may add as recovery lines.
inline constexpr int MIN_RECOVERY_PERCENT = 1;
inline constexpr int MAX_RECOVERY_PERCENT = 50;

// The shards of a transfer and their stripes. The shards stand in one row of positions, in the
// order in which they travel: data line L at position L, recovery line j at position
// data_lines + j. Position p belongs to stripe p mod stripes, at index p div stripes there. So
// consecutive positions go to consecutive stripes, and a lost stretch of n lines, wherever it
// begins (in the parts, across their end or in the recovery files), takes at most ceil(n /
// stripes) shards of any stripe. Within a stripe the data shards come first (all data positions
// precede the recovery positions), and its recovery shards are the parity of its data shards.
struct RecoveryLayout {
  std::int64_t data_lines = 0;
  std::int64_t recovery_lines = 0;
  std::int64_t stripes = 0;

  std::int64_t positions() const { return data_lines + recovery_lines; }
  bool operator==(const RecoveryLayout&) const = default;
};

// The data and recovery shards of one stripe.
struct StripeShape {
  int data_shards = 0;
  int recovery_shards = 0;

  int shards() const { return data_shards + recovery_shards; }
  bool operator==(const StripeShape&) const = default;
};

// Where a position stands: its stripe and its index within it (data shards first).
struct ShardPlace {
  std::int64_t stripe = 0;
  int index = 0;
  bool operator==(const ShardPlace&) const = default;
};

// The recovery lines for `percent` of `data_lines`, rounded up: 0 for no data line.
constexpr std::int64_t recovery_line_count(std::int64_t data_lines, int percent) {
  return (data_lines * percent + 99) / 100;
}

// The layout of `data_lines` data lines (at least 1) and `recovery_lines` recovery lines: the
// fewest stripes that keep every stripe within MAX_STRIPE_SHARDS shards.
RecoveryLayout plan_layout(std::int64_t data_lines, std::int64_t recovery_lines);

// True when `layout` is the one plan_layout gives for its line counts, for a transfer of at least
// one data line and a recovery count that MAX_RECOVERY_PERCENT allows: every stripe then has at
// least one data shard and at most MAX_STRIPE_SHARDS shards.
bool is_planned_layout(const RecoveryLayout& layout);

// The shape of stripe `stripe` (0 to stripes - 1).
StripeShape stripe_shape(const RecoveryLayout& layout, std::int64_t stripe);

constexpr ShardPlace place_of(const RecoveryLayout& layout, std::int64_t position) {
  return {position % layout.stripes, static_cast<int>(position / layout.stripes)};
}

constexpr std::int64_t position_of(const RecoveryLayout& layout, ShardPlace place) {
  return place.stripe + std::int64_t{place.index} * layout.stripes;
}

}  // namespace korvex::recovery
