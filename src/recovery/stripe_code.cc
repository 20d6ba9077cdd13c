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

void add_data_shards(const StripeCode& code, int index, const std::uint8_t* shards, int stripes,
                     std::span<std::uint8_t* const> recovery) {
  assert(index >= 0 && index < code.shape.data_shards && stripes >= 1 &&
         recovery.size() == std::size_t(code.shape.recovery_shards));
  if (recovery.empty()) return;
  ec_encode_data_update(SHARD_BYTES * stripes, code.shape.data_shards, code.shape.recovery_shards,
                        index, writable(code.tables.data()), writable(shards),
                        writable(recovery.data()));
}

RebuildSpace::RebuildSpace()
    : lost(MAX_STRIPE_SHARDS),
      square(MAX_SQUARE),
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
  auto coefficient = [&](int row, int column) {
    return code.matrix[std::size_t(row) * width + std::size_t(column)];
  };

  // The sources: the data shards that arrived, then as many recovery shards as data shards
  // were lost, the first that arrived.
  int lost = 0;
  int read = 0;
  for (int i = 0; i < k; ++i) {
    if (present[std::size_t(i)]) {
      space.sources[std::size_t(read++)] = shards[std::size_t(i)];
    } else {
      space.lost[std::size_t(lost)] = i;
      space.targets[std::size_t(lost++)] = shards[std::size_t(i)];
    }
  }
  if (lost == 0) return RebuildResult::COMPLETE;
  const std::size_t e = static_cast<std::size_t>(lost);
  int* const recovery_rows = space.lost.data() + e;  // the rows of the recovery shards read
  int chosen = 0;
  for (int i = k; i < n && chosen < lost; ++i) {
    if (!present[std::size_t(i)]) continue;
    recovery_rows[chosen++] = i;
    space.sources[std::size_t(read++)] = shards[std::size_t(i)];
  }
  if (chosen < lost) return RebuildResult::TOO_FEW_SHARDS;

  // A recovery shard read is C[r] times the data: the lost data shards' share of it, A times
  // the lost shards with A = C[r][lost], is the shard plus the share of the data shards read.
  // So the lost shards are A^-1 times the recovery shards read plus (A^-1 C[r][read]) times the
  // data shards read: e rows over all k sources. A is a square of a Cauchy matrix and always
  // invertible; the inverse takes e^3 products, not k^3 as the whole k-square would.
  for (std::size_t a = 0; a < e; ++a) {
    for (std::size_t b = 0; b < e; ++b) {
      space.square[a * e + b] = coefficient(recovery_rows[a], space.lost[b]);
    }
  }
  [[maybe_unused]] const int singular =
      gf_invert_matrix(space.square.data(), space.inverse.data(), lost);
  assert(singular == 0);
  const std::size_t data_read = width - e;
  for (std::size_t a = 0; a < e; ++a) {
    std::uint8_t* row = space.rows.data() + a * width;
    const std::uint8_t* inverse = space.inverse.data() + a * e;
    std::size_t column = 0;
    for (int j = 0, next_lost = 0; j < k; ++j) {
      if (next_lost < lost && space.lost[std::size_t(next_lost)] == j) {
        ++next_lost;
        continue;
      }
      std::uint8_t sum = 0;
      for (std::size_t b = 0; b < e; ++b)
        sum ^= gf_mul(inverse[b], coefficient(recovery_rows[b], j));
      row[column++] = sum;
    }
    assert(column == data_read);
    std::copy(inverse, inverse + e, row + data_read);
  }
  ec_init_tables(k, lost, space.rows.data(), space.tables.data());
  ec_encode_data(SHARD_BYTES, k, lost, space.tables.data(), writable(space.sources.data()),
                 space.targets.data());
  return RebuildResult::REBUILT;
}

}  // namespace korvex::recovery
