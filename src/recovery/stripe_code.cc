// The erasure code of a stripe through the GF(2^8) arithmetic of gf256.h: the encode matrix and
// its tables, encoding, and decoding by the inverse of a square of the matrix.
#include "recovery/stripe_code.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>

#include "recovery/gf256.h"

namespace korvex::recovery {

namespace {

using gf256::TABLE_BYTES_PER_COEFFICIENT;
// A stripe rebuilds at most as many shards as it has data shards and recovery shards: half of
// the largest stripe.
constexpr std::size_t MAX_LOST = std::size_t{MAX_STRIPE_SHARDS} / 2;
constexpr std::size_t MAX_SQUARE = MAX_LOST * MAX_LOST;
// A shard in the rooms of the rebuilding's product: two vectors of 64 bytes, zeros after it.
constexpr std::size_t PADDED_SHARD_BYTES = 128;
static_assert(PADDED_SHARD_BYTES >= SHARD_BYTES && PADDED_SHARD_BYTES % 64 == 0);

}  // namespace

void make_stripe_code(StripeShape shape, StripeCode& code) {
  assert(shape.data_shards >= 1 && shape.recovery_shards >= 0 &&
         shape.shards() <= MAX_STRIPE_SHARDS);
  const std::size_t k = static_cast<std::size_t>(shape.data_shards);
  const std::size_t m = static_cast<std::size_t>(shape.recovery_shards);
  code.shape = shape;
  code.matrix.resize((k + m) * k);
  code.tables.resize(TABLE_BYTES_PER_COEFFICIENT * k * m);
  gf256::make_cauchy_matrix(shape.shards(), shape.data_shards, code.matrix.data());
  if (m > 0) {
    gf256::make_tables(shape.data_shards, shape.recovery_shards, code.matrix.data() + k * k,
                       code.tables.data());
  }
}

void encode_stripe(const StripeCode& code, std::span<const std::uint8_t* const> data,
                   std::span<std::uint8_t* const> recovery) {
  assert(data.size() == std::size_t(code.shape.data_shards) &&
         recovery.size() == std::size_t(code.shape.recovery_shards));
  if (recovery.empty()) return;
  gf256::multiply(SHARD_BYTES, code.shape.data_shards, code.shape.recovery_shards,
                  code.tables.data(), data.data(), recovery.data());
}

void add_data_shards(const StripeCode& code, int index, const std::uint8_t* shards, int stripes,
                     std::span<std::uint8_t* const> recovery) {
  assert(index >= 0 && index < code.shape.data_shards && stripes >= 1 &&
         recovery.size() == std::size_t(code.shape.recovery_shards));
  if (recovery.empty()) return;
  gf256::multiply_add(std::size_t{SHARD_BYTES} * std::size_t(stripes), code.shape.data_shards,
                      code.shape.recovery_shards, index, code.tables.data(), shards,
                      recovery.data());
}

RebuildSpace::RebuildSpace()
    : lost(MAX_STRIPE_SHARDS),
      inverse(MAX_SQUARE),
      tables(TABLE_BYTES_PER_COEFFICIENT * MAX_SQUARE),
      syndromes(std::size_t{MAX_STRIPE_SHARDS} * SHARD_BYTES),
      zero_shard(SHARD_BYTES, 0),
      padded(2 * MAX_LOST * PADDED_SHARD_BYTES, 0),
      sources(MAX_STRIPE_SHARDS),
      targets(MAX_STRIPE_SHARDS),
      padded_pointers(2 * MAX_LOST) {}

namespace {

// The stripe's lost data shards into space.lost and space.targets and, after them in space.lost,
// the rows of the first recovery shards present, one for each lost shard. Returns the number of
// lost shards, or -1 when fewer recovery shards are present.
int choose_shards(const StripeCode& code, std::span<std::uint8_t* const> shards,
                  std::span<const bool> present, RebuildSpace& space) {
  const int k = code.shape.data_shards;
  const int n = code.shape.shards();
  assert(shards.size() == std::size_t(n) && present.size() == std::size_t(n));
  int lost = 0;
  for (int i = 0; i < k; ++i) {
    if (present[std::size_t(i)]) continue;
    space.lost[std::size_t(lost)] = i;
    space.targets[std::size_t(lost++)] = shards[std::size_t(i)];
  }
  int chosen = 0;
  for (int i = k; i < n && chosen < lost; ++i) {
    if (present[std::size_t(i)]) space.lost[std::size_t(lost + chosen++)] = i;
  }
  return chosen < lost ? -1 : lost;
}

// The inverse of A, the e x e square of the Cauchy rows read (row x_a of the encode matrix,
// A[a][b] = 1 / (x_a + y_b)) in the columns y_b of the lost shards, in closed form: row i (lost
// shard y_i), column j (row x_j) is U_j V_i / (x_j + y_i), with
//   U_j = prod_k (x_j + y_k) / prod_{k != j} (x_j + x_k),
//   V_i = prod_k (x_k + y_i) / prod_{k != i} (y_i + y_k),
// sums in GF(2^8) being XOR. The x are distinct rows of recovery shards and the y distinct
// columns of data shards, so no factor is zero. Some 5 e^2 products, not the e^3 of an
// elimination: for 600 stripes of 23 lost shards that is 1.6 million products, not 7.3.
void invert_cauchy_square(const int* x, const int* y, std::size_t e, std::uint8_t* inverse) {
  std::array<std::uint8_t, MAX_LOST> u{};
  std::array<std::uint8_t, MAX_LOST> v{};
  for (std::size_t j = 0; j < e; ++j) {
    std::uint8_t above = 1;
    std::uint8_t below = 1;
    for (std::size_t k = 0; k < e; ++k) {
      above = gf256::element_product(above, std::uint8_t(x[j] ^ y[k]));
      if (k != j) below = gf256::element_product(below, std::uint8_t(x[j] ^ x[k]));
    }
    u[j] = gf256::element_product(above, gf256::element_inverse(below));
  }
  for (std::size_t i = 0; i < e; ++i) {
    std::uint8_t above = 1;
    std::uint8_t below = 1;
    for (std::size_t k = 0; k < e; ++k) {
      above = gf256::element_product(above, std::uint8_t(x[k] ^ y[i]));
      if (k != i) below = gf256::element_product(below, std::uint8_t(y[i] ^ y[k]));
    }
    v[i] = gf256::element_product(above, gf256::element_inverse(below));
  }
  for (std::size_t i = 0; i < e; ++i) {
    for (std::size_t j = 0; j < e; ++j) {
      inverse[i * e + j] = gf256::element_product(
          gf256::element_product(u[j], v[i]), gf256::element_inverse(std::uint8_t(x[j] ^ y[i])));
    }
  }
}

// The `lost` shards chosen from their syndromes: a recovery shard read is its row C[r] times the
// data, so the recovery shard plus C[r] times the data read (zeros for the lost shards) is A
// times the lost shards, A = C[r][lost], a square of a Cauchy matrix and always invertible. Only
// A's inverse and its e^2 tables are made for the stripe. The shards go through the product in
// rooms of PADDED_SHARD_BYTES: the backends do lengths of whole vectors with vector code and the
// rest byte by byte, which for 72 bytes was the most of the time.
void solve_lost_shards(int lost, std::uint8_t* const* syndromes, RebuildSpace& space) {
  const auto e = static_cast<std::size_t>(lost);
  invert_cauchy_square(space.lost.data() + e, space.lost.data(), e, space.inverse.data());
  gf256::make_tables(lost, lost, space.inverse.data(), space.tables.data());
  std::uint8_t** const in = space.padded_pointers.data();
  std::uint8_t** const out = in + e;
  for (std::size_t a = 0; a < e; ++a) {
    in[a] = space.padded.data() + a * PADDED_SHARD_BYTES;
    out[a] = space.padded.data() + (MAX_LOST + a) * PADDED_SHARD_BYTES;
    std::copy_n(syndromes[a], SHARD_BYTES, in[a]);
  }
  gf256::multiply(PADDED_SHARD_BYTES, lost, lost, space.tables.data(), in, out);
}

// The solved shards (in their padded rooms) into the lost data shards' buffers.
void write_lost_shards(int lost, RebuildSpace& space) {
  std::uint8_t** const out = space.padded_pointers.data() + lost;
  for (std::size_t a = 0; a < std::size_t(lost); ++a) {
    std::copy_n(out[a], SHARD_BYTES, space.targets[a]);
  }
}

// Whether the recovery shards present beyond the `lost` that solve_lost_shards used agree with
// what it gave: each one's syndrome must be its Cauchy row, in the lost shards' columns, times
// the solved shards. They are taken in groups of at most MAX_LOST rows, the product's rooms and
// the inverse's space (no longer needed) holding them. `checked` gets how many there were.
bool spare_shards_agree(const StripeCode& code, int lost, std::span<std::uint8_t* const> shards,
                        std::span<const bool> present, RebuildSpace& space, int& checked) {
  const int k = code.shape.data_shards;
  const int n = code.shape.shards();
  const auto e = static_cast<std::size_t>(lost);
  // The rows used follow the lost shards in space.lost; the spare ones are those after the last.
  int next = space.lost[2 * e - 1] + 1;
  std::uint8_t** const in = space.padded_pointers.data() + e;  // the solved shards
  // The products, in the rooms that held the syndromes' copies.
  std::array<std::uint8_t*, MAX_LOST> out{};
  for (std::size_t g = 0; g < MAX_LOST; ++g) out[g] = space.padded.data() + g * PADDED_SHARD_BYTES;
  std::array<int, MAX_LOST> rows{};
  checked = 0;
  while (next < n) {
    std::size_t group = 0;
    for (; next < n && group < MAX_LOST; ++next) {
      if (present[std::size_t(next)]) rows[group++] = next;
    }
    if (group == 0) break;
    for (std::size_t g = 0; g < group; ++g) {
      for (std::size_t a = 0; a < e; ++a) {
        space.inverse[g * e + a] =
            code.matrix[std::size_t(rows[g]) * std::size_t(k) + std::size_t(space.lost[a])];
      }
    }
    gf256::make_tables(lost, int(group), space.inverse.data(), space.tables.data());
    gf256::multiply(PADDED_SHARD_BYTES, lost, int(group), space.tables.data(), in, out.data());
    for (std::size_t g = 0; g < group; ++g) {
      if (!std::equal(out[g], out[g] + SHARD_BYTES, shards[std::size_t(rows[g])])) return false;
    }
    checked += int(group);
  }
  return true;
}

}  // namespace

RebuildResult rebuild_stripe(const StripeCode& code, std::span<std::uint8_t* const> shards,
                             std::span<const bool> present, RebuildSpace& space) {
  const int lost = choose_shards(code, shards, present, space);
  if (lost < 0) return RebuildResult::TOO_FEW_SHARDS;
  if (lost == 0) return RebuildResult::COMPLETE;
  const int k = code.shape.data_shards;
  const auto width = static_cast<std::size_t>(k);
  for (int i = 0; i < k; ++i) {
    const auto at = std::size_t(i);
    space.sources[at] = present[at] ? shards[at] : space.zero_shard.data();
  }
  // Each syndrome is one row of the encode whose tables the code holds, added to the shard read.
  const auto e = static_cast<std::size_t>(lost);
  std::uint8_t** const syndromes = space.targets.data() + e;
  for (std::size_t a = 0; a < e; ++a) {
    std::uint8_t* syndrome = space.syndromes.data() + a * SHARD_BYTES;
    syndromes[a] = syndrome;
    const int row = space.lost[e + a];
    gf256::multiply(SHARD_BYTES, k, 1,
                    code.tables.data() + std::size_t(row - k) * width * TABLE_BYTES_PER_COEFFICIENT,
                    space.sources.data(), &syndrome);
    const std::uint8_t* received = shards[std::size_t(row)];
    for (int b = 0; b < SHARD_BYTES; ++b) syndrome[b] ^= received[b];
  }
  solve_lost_shards(lost, syndromes, space);
  write_lost_shards(lost, space);
  return RebuildResult::REBUILT;
}

RebuildResult rebuild_from_syndromes(const StripeCode& code, std::span<std::uint8_t* const> shards,
                                     std::span<const bool> present, RebuildSpace& space,
                                     int* checked) {
  if (checked != nullptr) *checked = 0;
  const int lost = choose_shards(code, shards, present, space);
  if (lost < 0) return RebuildResult::TOO_FEW_SHARDS;
  if (lost == 0) return RebuildResult::COMPLETE;
  const auto e = static_cast<std::size_t>(lost);
  std::uint8_t** const syndromes = space.targets.data() + e;
  for (std::size_t a = 0; a < e; ++a) syndromes[a] = shards[std::size_t(space.lost[e + a])];
  solve_lost_shards(lost, syndromes, space);
  int spare = 0;
  if (!spare_shards_agree(code, lost, shards, present, space, spare)) {
    return RebuildResult::INCONSISTENT;
  }
  if (checked != nullptr) *checked = spare;
  write_lost_shards(lost, space);
  return RebuildResult::REBUILT;
}

}  // namespace korvex::recovery
