// The Reed-Solomon erasure code of one stripe over GF(2^8) (recovery/gf256.h): the Cauchy matrix
// of its shape, the recovery shards of its data shards, and the rebuilding of lost data shards.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recovery/recovery_layout.h"

namespace korvex::recovery {

// The code of one stripe shape. The encode matrix has shards() rows of data_shards columns: the
// identity on top (a data shard is itself), below it the Cauchy rows 1 / (i XOR j), i from
// data_shards to shards() - 1, j from 0 to data_shards - 1. Every square matrix made of any
// data_shards of its rows is invertible, so any data_shards shards of a stripe give back all the
// others. Made once per shape, not per line.
struct StripeCode {
  StripeShape shape;
  std::vector<std::uint8_t> matrix;  // shards() x data_shards, row by row
  std::vector<std::uint8_t> tables;  // the multiplication tables of the recovery rows
};

// The code of `shape` (1 to MAX_STRIPE_SHARDS shards, at least one data shard). It reuses the
// buffers of `code`.
void make_stripe_code(StripeShape shape, StripeCode& code);

// All recovery shards of a stripe at once: `data` holds data_shards pointers to SHARD_BYTES
// bytes, `recovery` recovery_shards pointers to the SHARD_BYTES bytes to write.
void encode_stripe(const StripeCode& code, std::span<const std::uint8_t* const> data,
                   std::span<std::uint8_t* const> recovery);

// Adds data shard `index` to the recovery shards (which start as zeros) of `stripes` stripes of
// this shape at once: `shards` holds their shards number `index` side by side, SHARD_BYTES each,
// and each pointer of `recovery` their recovery shards of one number side by side. After every
// data shard has been added once, in any order, they hold what encode_stripe writes. The code is
// applied byte by byte, so stripes of one shape side by side are one code over longer shards:
// an encoder that sees the lines in order adds a whole row of stripes with one call.
void add_data_shards(const StripeCode& code, int index, const std::uint8_t* shards, int stripes,
                     std::span<std::uint8_t* const> recovery);

// The room that rebuilding needs, made once for the largest stripe, so that rebuilding a stripe
// allocates nothing.
struct RebuildSpace {
  RebuildSpace();
  std::vector<int> lost;  // the lost data shards, then the rows of the recovery shards read
  std::vector<std::uint8_t> inverse;     // the inverse of those rows in the lost shards' columns
  std::vector<std::uint8_t> tables;      // its multiplication tables
  std::vector<std::uint8_t> syndromes;   // what the recovery shards read owe to the lost shards
  std::vector<std::uint8_t> zero_shard;  // a lost data shard in the encode of the ones read
  std::vector<std::uint8_t> padded;      // syndromes and lost shards in rooms of two vectors
  std::vector<const std::uint8_t*> sources;
  std::vector<std::uint8_t*> targets;  // the lost data shards, then the syndromes
  std::vector<std::uint8_t*> padded_pointers;
};

enum class RebuildResult : std::uint8_t {
  COMPLETE,        // no data shard was missing; nothing written
  REBUILT,         // every missing data shard was rebuilt
  TOO_FEW_SHARDS,  // fewer than data_shards shards are present; nothing written
  // The shards present do not fit one code word: the recovery shards beyond the ones the
  // rebuilding used disagree with what it gave (shards of another file, or forged); nothing
  // written.
  INCONSISTENT,
};

// Rebuilds the missing data shards of one stripe in place. `shards` holds the stripe's shards()
// pointers in stripe order (data shards first, then recovery shards), each to SHARD_BYTES bytes;
// `present[i]` says whether shard i arrived. The data shards that arrived are read and, for e lost
// ones, the first e recovery shards that arrived: any e serve. The buffer of every missing data
// shard is overwritten with its contents; missing recovery shards are left as they are. The work
// grows with e^3 and e times the stripe's data shards, not with the cube of the stripe.
RebuildResult rebuild_stripe(const StripeCode& code, std::span<std::uint8_t* const> shards,
                             std::span<const bool> present, RebuildSpace& space);

// The same for a stripe whose recovery shards have become syndromes: each recovery shard that
// arrived plus (XOR) the recovery shard that the data shards give with zeros in place of the lost
// ones. A decoder that holds the whole transfer encodes it again at once, all stripes of a shape
// side by side as the encoder does, and leaves each stripe only its lost shards to solve. Every
// recovery shard present beyond the e that the solving uses checks what it gave: the rebuilt
// shards are written only when each of those syndromes is their share of it (INCONSISTENT
// otherwise). `checked`, when given, gets the number of such spare shards.
RebuildResult rebuild_from_syndromes(const StripeCode& code, std::span<std::uint8_t* const> shards,
                                     std::span<const bool> present, RebuildSpace& space,
                                     int* checked = nullptr);

}  // namespace korvex::recovery
