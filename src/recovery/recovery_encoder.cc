// Streaming encode of the recovery lines: each data line is multiplied into the recovery shards
// of its stripe as it is read (ISA-L's single-source update), so the file is never held whole.
#include "recovery/recovery_encoder.h"

#include <algorithm>
#include <cassert>

namespace korvex::recovery {

RecoveryEncoder::RecoveryEncoder(const RecoveryLayout& layout, std::int64_t file_size)
    : layout_(layout),
      file_size_(file_size),
      recovery_(static_cast<std::size_t>(layout.recovery_lines) * SHARD_BYTES),
      code_of_stripe_(static_cast<std::size_t>(layout.stripes)),
      targets_(MAX_STRIPE_SHARDS) {
  assert(is_planned_layout(layout));
  for (std::int64_t stripe = 0; stripe < layout.stripes; ++stripe) {
    const StripeShape shape = stripe_shape(layout, stripe);
    auto known = std::find_if(codes_.begin(), codes_.end(),
                              [&](const StripeCode& code) { return code.shape == shape; });
    if (known == codes_.end()) {
      make_stripe_code(shape, codes_.emplace_back());
      known = codes_.end() - 1;
    }
    code_of_stripe_[std::size_t(stripe)] = static_cast<std::uint8_t>(known - codes_.begin());
  }
}

void RecoveryEncoder::add_lines(std::int64_t first_line, const std::uint8_t* blocks,
                                std::int64_t count) {
  assert(first_line == next_line_ && first_line + count <= layout_.data_lines);
  // The digest covers the file's bytes only, not the zeros that complete its last line.
  const std::int64_t offset = first_line * SHARD_BYTES;
  const std::int64_t bytes = std::clamp<std::int64_t>(file_size_ - offset, 0, count * SHARD_BYTES);
  digest_.update({blocks, static_cast<std::size_t>(bytes)});

  const std::int64_t stripes = layout_.stripes;
  for (std::int64_t i = 0; i < count; ++i) {
    const ShardPlace place = place_of(layout_, first_line + i);
    const StripeCode& code = codes_[code_of_stripe_[std::size_t(place.stripe)]];
    // The stripe's recovery shards are its positions after the data shards, stripes apart.
    const int k = code.shape.data_shards;
    const int m = code.shape.recovery_shards;
    const std::int64_t first_recovery =
        position_of(layout_, {place.stripe, k}) - layout_.data_lines;
    for (int r = 0; r < m; ++r) {
      targets_[std::size_t(r)] =
          recovery_.data() + (first_recovery + r * stripes) * std::int64_t{SHARD_BYTES};
    }
    add_data_shard(code, place.index, blocks + i * SHARD_BYTES,
                   std::span(targets_.data(), std::size_t(m)));
  }
  next_line_ = first_line + count;
}

bool RecoveryEncoder::finish_digest(FileDigest& digest) {
  assert(next_line_ == layout_.data_lines);
  digest = digest_.finish();
  return digest_.ok();
}

}  // namespace korvex::recovery
