// Rebuilding a transfer in the tests: one code per stripe shape, one rebuild space, every stripe
// gathered from its positions and handed to rebuild_stripe.
#include "support/transfer_rebuild.h"

#include <algorithm>
#include <array>
#include <span>

#include "recovery/stripe_code.h"

namespace korvex::support {

using namespace korvex::recovery;

int rebuild_transfer(const RecoveryLayout& layout, Arrival& arrival) {
  // One code for each distinct shape met so far, so that stripes of equal shape share it.
  std::vector<StripeCode> codes;
  RebuildSpace space;
  std::array<std::uint8_t*, MAX_STRIPE_SHARDS> pointers{};
  std::array<bool, MAX_STRIPE_SHARDS> present{};
  int failed = 0;
  for (std::int64_t stripe = 0; stripe < layout.stripes; ++stripe) {
    const StripeShape shape = stripe_shape(layout, stripe);
    auto code = std::find_if(codes.begin(), codes.end(),
                             [&](const StripeCode& c) { return c.shape == shape; });
    if (code == codes.end()) {
      make_stripe_code(shape, codes.emplace_back());
      // Adding an element may move the vector's storage, so the iterator is taken anew.
      code = codes.end() - 1;
    }
    for (int i = 0; i < shape.shards(); ++i) {
      const std::int64_t p = position_of(layout, {stripe, i});
      // Points into the arrival's own buffer, so rebuilt data lands in place; shard 3, for
      // instance, starts at byte 3 * SHARD_BYTES.
      pointers[std::size_t(i)] = arrival.shards.data() + p * SHARD_BYTES;
      present[std::size_t(i)] = arrival.present[std::size_t(p)];
    }
    // The arrays fit the largest stripe; entries from n on may be left over from an earlier,
    // longer one, so the spans stop at n.
    const std::size_t n = std::size_t(shape.shards());
    if (rebuild_stripe(*code, std::span(pointers.data(), n), std::span(present.data(), n), space) ==
        RebuildResult::TOO_FEW_SHARDS) {
      ++failed;
    }
  }
  return failed;
}

}  // namespace korvex::support
