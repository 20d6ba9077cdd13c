// The erasure code of a stripe through ISA-L's public interface: gf_gen_cauchy1_matrix for the
// encode matrix, ec_init_tables and ec_encode_data for encoding and decoding, gf_invert_matrix.
#include "recovery/stripe_code.h"

#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace korvex::recovery {

namespace {

// ISA-L's tables hold 32 bytes per coefficient: the products of the low and of the high nibble.
constexpr std::size_t TABLE_BYTES_PER_COEFFICIENT = 32;
constexpr std::size_t MAX_SQUARE = std::size_t{MAX_STRIPE_SHARDS} * MAX_STRIPE_SHARDS;

// ISA-L takes non-const pointers for buffers that it only reads.
unsigned char* writable(const std::uint8_t* bytes) { return const_cast<unsigned char*>(bytes); }
unsigned char** writable(const std::uint8_t* const* pointers) {
  return const_cast<unsigned char**>(pointers);
}
unsigned char** writable(std::uint8_t* const* pointers) {
  return const_cast<unsigned char**>(pointers);
}

}  // namespace

void make_stripe_code(StripeShape shape, StripeCode& code) {
  assert(shape.data_shards >= 1 && shape.recovery_shards >= 0 &&
         shape.shards() <= MAX_STRIPE_SHARDS);
  const std::size_t k = static_cast<std::size_t>(shape.data_shards);
  const std::size_t m = static_cast<std::size_t>(shape.recovery_shards);
  code.shape = shape;
  code.matrix.resize((k + m) * k);
  code.tables.resize(TABLE_BYTES_PER_COEFFICIENT * k * m);
  gf_gen_cauchy1_matrix(code.matrix.data(), shape.shards(), shape.data_shards);
  if (m > 0) {
    ec_init_tables(shape.data_shards, shape.recovery_shards, code.matrix.data() + k * k,
                   code.tables.data());
  }
}

void encode_stripe(const StripeCode& code, std::span<const std::uint8_t* const> data,
                   std::span<std::uint8_t* const> recovery) {
  assert(data.size() == std::size_t(code.shape.data_shards) &&
         recovery.size() == std::size_t(code.shape.recovery_shards));
  if (recovery.empty()) return;
  ec_encode_data(SHARD_BYTES, code.shape.data_shards, code.shape.recovery_shards,
                 writable(code.tables.data()), writable(data.data()), writable(recovery.data()));
}

void add_data_shard(const StripeCode& code, int index, const std::uint8_t* shard,
                    std::span<std::uint8_t* const> recovery) {
  assert(index >= 0 && index < code.shape.data_shards &&
         recovery.size() == std::size_t(code.shape.recovery_shards));
  if (recovery.empty()) return;
  ec_encode_data_update(SHARD_BYTES, code.shape.data_shards, code.shape.recovery_shards, index,
                        writable(code.tables.data()), writable(shard), writable(recovery.data()));
}

RebuildSpace::RebuildSpace()
    : chosen(MAX_SQUARE),
      inverse(MAX_SQUARE),
      rows(MAX_SQUARE),
      tables(TABLE_BYTES_PER_COEFFICIENT * MAX_SQUARE),
      sources(MAX_STRIPE_SHARDS),
      targets(MAX_STRIPE_SHARDS) {}

RebuildResult rebuild_stripe(const StripeCode& code, std::span<std::uint8_t* const> shards,
                             std::span<const bool> present, RebuildSpace& space) {
  const int k = code.shape.data_shards;
  const int n = code.shape.shards();
  assert(shards.size() == std::size_t(n) && present.size() == std::size_t(n));
  const std::size_t width = static_cast<std::size_t>(k);

  // The first k shards that arrived, with their rows of the encode matrix: these rows times the
  // data shards give the shards read, so the inverse of the square they form, times the shards
  // read, gives the data shards.
  int lost = 0;
  for (int i = 0; i < k; ++i) lost += present[std::size_t(i)] ? 0 : 1;
  if (lost == 0) return RebuildResult::COMPLETE;
  int read = 0;
  for (int i = 0; i < n && read < k; ++i) {
    if (!present[std::size_t(i)]) continue;
    const std::uint8_t* row = code.matrix.data() + std::size_t(i) * width;
    std::copy(row, row + width, space.chosen.data() + std::size_t(read) * width);
    space.sources[std::size_t(read)] = shards[std::size_t(i)];
    ++read;
  }
  if (read < k) return RebuildResult::TOO_FEW_SHARDS;
  // Any k rows of a Cauchy code are independent; a singular square would be a damaged matrix.
  [[maybe_unused]] const int singular =
      gf_invert_matrix(space.chosen.data(), space.inverse.data(), k);
  assert(singular == 0);

  // Row i of the inverse gives data shard i from the shards read.
  int rebuilt = 0;
  for (int i = 0; i < k; ++i) {
    if (present[std::size_t(i)]) continue;
    const std::uint8_t* row = space.inverse.data() + std::size_t(i) * width;
    std::copy(row, row + width, space.rows.data() + std::size_t(rebuilt) * width);
    space.targets[std::size_t(rebuilt)] = shards[std::size_t(i)];
    ++rebuilt;
  }
  ec_init_tables(k, rebuilt, space.rows.data(), space.tables.data());
  ec_encode_data(SHARD_BYTES, k, rebuilt, space.tables.data(), writable(space.sources.data()),
                 space.targets.data());
  return RebuildResult::REBUILT;
}

}  // namespace korvex::recovery
