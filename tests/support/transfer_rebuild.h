// A whole transfer's shards as they arrived, and the rebuilding of its lost data lines stripe by
// stripe with the recovery library: what tests check recovery lines by, as a decoder uses them.
#pragma once

#include <cstdint>
#include <vector>

#include "recovery/recovery_layout.h"

namespace korvex::support {

// Every shard of a transfer at its position (data lines, then recovery lines, SHARD_BYTES each)
// and which positions arrived.
struct Arrival {
  std::vector<std::uint8_t> shards;
  std::vector<bool> present;
};

// Rebuilds the lost data lines of every stripe of `layout` in place in `arrival`; returns the
// number of stripes that lost more shards than they could fill (those are left as they are).
int rebuild_transfer(const recovery::RecoveryLayout& layout, Arrival& arrival);

}  // namespace korvex::support
