// Streaming encode of the recovery lines: the lines of one row of stripes (positions i * stripes
// to i * stripes + stripes - 1, data shard i of every stripe) stand side by side in the file, so
// each run of a row whose stripes share a shape is multiplied into their recovery shards with one
// update of many shards' length. The file is never held whole.
#include "recovery/recovery_encoder.h"

#include <algorithm>
#include <cassert>

namespace korvex::recovery {

RecoveryEncoder::RecoveryEncoder(const RecoveryLayout& layout, std::int64_t file_size)
    : layout_(layout), file_size_(file_size) {
  assert(is_planned_layout(layout));
}

void RecoveryEncoder::prepare_digest() { digest_.start(); }

void RecoveryEncoder::prepare_recovery() {
  if (!runs_.empty()) return;
  recovery_.assign(static_cast<std::size_t>(layout_.recovery_lines) * SHARD_BYTES, 0);
  targets_.resize(MAX_STRIPE_SHARDS);
  for (std::int64_t stripe = 0; stripe < layout_.stripes; ++stripe) {
    const StripeShape shape = stripe_shape(layout_, stripe);
    if (!runs_.empty() && codes_[runs_.back().code].shape == shape) {
      runs_.back().end = stripe + 1;
      continue;
    }
    make_stripe_code(shape, codes_.emplace_back());
    runs_.push_back({stripe, stripe + 1, codes_.size() - 1});
  }
}

void RecoveryEncoder::add_lines(std::int64_t first_line, const std::uint8_t* blocks,
                                std::int64_t count) {
  add_to_digest(first_line, blocks, count);
  add_to_recovery(first_line, blocks, count);
}

void RecoveryEncoder::add_to_digest(std::int64_t first_line, const std::uint8_t* blocks,
                                    std::int64_t count) {
  assert(first_line == next_digest_line_ && count >= 0 && first_line + count <= layout_.data_lines);
  // The digest covers the file's bytes only, not the zeros that complete its last line.
  const std::int64_t offset = first_line * SHARD_BYTES;
  const std::int64_t bytes = std::clamp<std::int64_t>(file_size_ - offset, 0, count * SHARD_BYTES);
  digest_.update({blocks, static_cast<std::size_t>(bytes)});
  next_digest_line_ = first_line + count;
}

void RecoveryEncoder::add_to_recovery(std::int64_t first_line, const std::uint8_t* blocks,
                                      std::int64_t count) {
  assert(first_line == next_recovery_line_ && count >= 0 &&
         first_line + count <= layout_.data_lines);
  prepare_recovery();
  const std::int64_t end = first_line + count;
  for (std::int64_t line = first_line; line < end;) {
    const ShardPlace place = place_of(layout_, line);
    const StripeRun& run = *std::find_if(runs_.begin(), runs_.end(),
                                         [&](const StripeRun& r) { return place.stripe < r.end; });
    // The lines from here to the end of the run of stripes in this row, or of the blocks.
    const std::int64_t row_start = line - place.stripe;
    const std::int64_t last = std::min(end, row_start + run.end);
    const StripeCode& code = codes_[run.code];
    const int k = code.shape.data_shards;
    const int m = code.shape.recovery_shards;
    // Recovery shard k + r of these stripes is the position (k + r) * stripes + stripe: for
    // consecutive stripes, consecutive recovery lines.
    for (int r = 0; r < m; ++r) {
      const std::int64_t recovery_line =
          position_of(layout_, {place.stripe, k + r}) - layout_.data_lines;
      targets_[std::size_t(r)] = recovery_.data() + recovery_line * SHARD_BYTES;
    }
    add_data_shards(code, place.index, blocks + (line - first_line) * SHARD_BYTES,
                    static_cast<int>(last - line), std::span(targets_.data(), std::size_t(m)));
    line = last;
  }
  next_recovery_line_ = end;
}

bool RecoveryEncoder::finish_digest(FileDigest& digest) {
  assert(next_digest_line_ == layout_.data_lines && next_recovery_line_ == layout_.data_lines);
  digest = digest_.finish();
  return digest_.ok();
}

}  // namespace korvex::recovery
