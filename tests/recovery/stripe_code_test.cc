// The erasure code of a stripe against the plain GF(2^8) reference: the encode matrix, the
// recovery shards by either way of encoding, and the rebuilding of every pattern of lost shards
// that the code can fill in small stripes, and of many lost shards in the largest ones; and the
// recovery shards of fixed stripes as bytes written out, which every build (ISA-L or plain
// arithmetic, Linux or Windows) must give.
#include "recovery/stripe_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "recovery/file_digest.h"
#include "reference/gf256_reference.h"
#include "support/sample_data.h"

namespace korvex::recovery {
namespace {

using Shards = std::vector<std::vector<std::uint8_t>>;

// The shapes a transfer's stripes take, from the smallest to the largest a stripe may be.
constexpr StripeShape SHAPES[] = {{1, 0},  {1, 1},    {1, 254},  {2, 1},   {3, 2},    {10, 4},
                                  {17, 9}, {232, 23}, {200, 55}, {254, 1}, {128, 127}};

Shards random_shards(int count, support::Rng& rng) {
  Shards shards(static_cast<std::size_t>(count), std::vector<std::uint8_t>(SHARD_BYTES));
  for (auto& shard : shards) {
    for (auto& byte : shard) byte = rng.byte();
  }
  return shards;
}

std::vector<const std::uint8_t*> pointers(const Shards& shards) {
  std::vector<const std::uint8_t*> out;
  for (const auto& shard : shards) out.push_back(shard.data());
  return out;
}

std::vector<std::uint8_t*> pointers(Shards& shards) {
  std::vector<std::uint8_t*> out;
  for (auto& shard : shards) out.push_back(shard.data());
  return out;
}

std::string shape_name(StripeShape shape) {
  return std::to_string(shape.data_shards) + "+" + std::to_string(shape.recovery_shards);
}

TEST(StripeCode, MatrixIsTheSystematicCauchyMatrixOfTheReference) {
  StripeCode code;
  for (const StripeShape shape : SHAPES) {
    SCOPED_TRACE(shape_name(shape));
    make_stripe_code(shape, code);  // the same record made over and over, as the decoder does
    const reference::GfMatrix expected =
        reference::cauchy_matrix(shape.data_shards, shape.recovery_shards);
    EXPECT_EQ(code.shape, shape);
    EXPECT_EQ(code.matrix, expected.cells);
  }
}

TEST(StripeCode, RecoveryShardsEqualTheReferenceWhicheverWayTheyAreEncoded) {
  support::Rng rng(17);
  for (const StripeShape shape : SHAPES) {
    SCOPED_TRACE(shape_name(shape));
    StripeCode code;
    make_stripe_code(shape, code);
    const Shards data = random_shards(shape.data_shards, rng);
    const Shards expected = reference::encode_shards(data, shape.recovery_shards);

    Shards whole(std::size_t(shape.recovery_shards), std::vector<std::uint8_t>(SHARD_BYTES));
    encode_stripe(code, pointers(data), pointers(whole));
    EXPECT_EQ(whole, expected);

    // One data shard at a time, in an order of its own: the encoder sees a stripe's shards
    // interleaved with those of every other stripe.
    std::vector<int> order(std::size_t(shape.data_shards));
    for (int i = 0; i < shape.data_shards; ++i) order[std::size_t(i)] = i;
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);
    Shards added(std::size_t(shape.recovery_shards), std::vector<std::uint8_t>(SHARD_BYTES));
    const auto targets = pointers(added);
    for (const int index : order) {
      add_data_shards(code, index, data[std::size_t(index)].data(), 1, targets);
    }
    EXPECT_EQ(added, expected);
  }
}

TEST(StripeCode, StripesOfOneShapeSideBySideAreAddedAsOne) {
  support::Rng rng(19);
  for (const StripeShape shape : {StripeShape{3, 2}, StripeShape{232, 23}, StripeShape{1, 254}}) {
    SCOPED_TRACE(shape_name(shape));
    StripeCode code;
    make_stripe_code(shape, code);
    // Seven stripes: shard i of stripe t at t * SHARD_BYTES of row i, as consecutive lines of a
    // transfer stand.
    constexpr int STRIPES = 7;
    std::vector<Shards> stripes;
    for (int t = 0; t < STRIPES; ++t) stripes.push_back(random_shards(shape.data_shards, rng));
    std::vector<std::uint8_t> row(std::size_t(STRIPES) * SHARD_BYTES);
    std::vector<std::vector<std::uint8_t>> recovery(std::size_t(shape.recovery_shards),
                                                    std::vector<std::uint8_t>(row.size()));
    std::vector<std::uint8_t*> targets;
    for (auto& shard : recovery) targets.push_back(shard.data());
    for (int i = 0; i < shape.data_shards; ++i) {
      for (int t = 0; t < STRIPES; ++t) {
        const auto& shard = stripes[std::size_t(t)][std::size_t(i)];
        std::copy(shard.begin(), shard.end(), row.begin() + t * SHARD_BYTES);
      }
      add_data_shards(code, i, row.data(), STRIPES, targets);
    }
    for (int t = 0; t < STRIPES; ++t) {
      const Shards expected =
          reference::encode_shards(stripes[std::size_t(t)], shape.recovery_shards);
      for (int r = 0; r < shape.recovery_shards; ++r) {
        const auto at = recovery[std::size_t(r)].begin() + t * SHARD_BYTES;
        ASSERT_EQ(std::vector<std::uint8_t>(at, at + SHARD_BYTES), expected[std::size_t(r)])
            << "stripe " << t << ", recovery shard " << r;
      }
    }
  }
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t byte : bytes) {
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0xF];
  }
  return out;
}

// Recovery files written on one system are read on another: the recovery shards of a stripe are
// the same bytes whichever arithmetic the build has. The answers were computed apart from this
// code, by a field multiplication written from the polynomial.
TEST(StripeCode, KnownRecoveryShardsOfFixedStripes) {
  // 5 + 3: data shard j holds the bytes 53 j + 29 b + 7 (mod 256), b = 0 .. 71.
  const StripeShape small{5, 3};
  Shards data(5, std::vector<std::uint8_t>(SHARD_BYTES));
  for (std::size_t j = 0; j < data.size(); ++j) {
    for (std::size_t b = 0; b < SHARD_BYTES; ++b) data[j][b] = std::uint8_t(j * 53 + b * 29 + 7);
  }
  const std::string expected[] = {
      "1da5a37c37888417aba2ff30d5c84b656a69c6ff766517031ceded75d43bce2801ce0b050bba1fcf696e9498"
      "473f795f13ab0a64eef70b682694d1474fe30c346a6699393980c70d",
      "cc2dcf4603f10e94387f3d22a572caf0f3d23a1db6f0d579ec2fcaef970c2523064f03445bcaf28650745fee"
      "4c0af11cf1ba31e184191f1b002d92d46b1e4de96483ea1c6026e0ee",
      "0b1ebc7d6c6266b69c0e8e81908ab4bd86015749c9605839cc78c8f842e46ddae226c75f6beb3e26504cb6fa"
      "7c733d57a4cd1511928cb101265acf711a74a133da5d2b58e201aeea",
  };
  StripeCode code;
  make_stripe_code(small, code);
  Shards recovery(3, std::vector<std::uint8_t>(SHARD_BYTES));
  encode_stripe(code, pointers(data), pointers(recovery));
  for (std::size_t r = 0; r < recovery.size(); ++r) {
    EXPECT_EQ(hex(recovery[r]), expected[r]) << "recovery shard " << r;
  }

  // 200 + 55, which meets most of the field's elements as coefficients: data shard by data shard
  // from the generator seeded 41, and the SHA-256 of the 55 recovery shards one after another.
  const StripeShape large{200, 55};
  support::Rng rng(41);
  data = random_shards(large.data_shards, rng);
  make_stripe_code(large, code);
  std::vector<std::uint8_t> all(std::size_t(large.recovery_shards) * SHARD_BYTES, 0);
  std::vector<std::uint8_t*> targets;
  for (int r = 0; r < large.recovery_shards; ++r)
    targets.push_back(&all[std::size_t(r) * SHARD_BYTES]);
  for (int j = 0; j < large.data_shards; ++j) {
    add_data_shards(code, j, data[std::size_t(j)].data(), 1, targets);
  }
  const std::optional<FileDigest> digest = sha256(all);
  ASSERT_TRUE(digest);
  EXPECT_EQ(hex(*digest), "b4c5ee87a3b7cee79c60e7f065de488bf0c3c6d4f9d3074cf5ff6ce0ef5eea9f");
}

// A stripe encoded with the reference, ready to lose shards.
struct EncodedStripe {
  StripeCode code;
  Shards shards;  // data shards, then recovery shards

  EncodedStripe(StripeShape shape, support::Rng& rng) {
    make_stripe_code(shape, code);
    shards = random_shards(shape.data_shards, rng);
    for (auto& shard : reference::encode_shards(shards, shape.recovery_shards)) {
      shards.push_back(shard);
    }
  }

  // Loses the shards whose `lost` flags are set (their bytes overwritten), rebuilds, and returns
  // the result; `received` is what the stripe holds afterwards.
  RebuildResult lose_and_rebuild(const std::vector<bool>& lost, Shards& received,
                                 RebuildSpace& space) const {
    received = shards;
    std::array<bool, MAX_STRIPE_SHARDS> present{};
    for (std::size_t i = 0; i < lost.size(); ++i) {
      present[i] = !lost[i];
      if (lost[i]) std::fill(received[i].begin(), received[i].end(), std::uint8_t{0xA5});
    }
    return rebuild_stripe(code, pointers(received), std::span(present.data(), lost.size()), space);
  }
};

// Every set of `count` of `n` indices, as flags, to `visit`.
template <class Visit>
void for_each_subset(int n, int count, Visit visit) {
  std::vector<bool> flags(std::size_t(n), false);
  std::fill(flags.end() - count, flags.end(), true);
  do {
    visit(flags);
  } while (std::next_permutation(flags.begin(), flags.end()));
}

TEST(StripeRebuild, EveryPatternOfUpToTheRecoveryCountIsRebuilt) {
  support::Rng rng(23);
  RebuildSpace space;
  for (const StripeShape shape : {StripeShape{1, 1}, StripeShape{1, 3}, StripeShape{3, 2},
                                  StripeShape{5, 3}, StripeShape{6, 4}, StripeShape{4, 5}}) {
    SCOPED_TRACE(shape_name(shape));
    const EncodedStripe stripe(shape, rng);
    for (int count = 0; count <= shape.recovery_shards; ++count) {
      for_each_subset(shape.shards(), count, [&](const std::vector<bool>& lost) {
        Shards received;
        const RebuildResult result = stripe.lose_and_rebuild(lost, received, space);
        const bool data_lost = std::any_of(lost.begin(), lost.begin() + shape.data_shards,
                                           [](bool flag) { return flag; });
        ASSERT_EQ(result, data_lost ? RebuildResult::REBUILT : RebuildResult::COMPLETE);
        for (int i = 0; i < shape.data_shards; ++i) {
          ASSERT_EQ(received[std::size_t(i)], stripe.shards[std::size_t(i)]) << "data shard " << i;
        }
        // A lost recovery shard stays as it was found.
        for (int i = shape.data_shards; i < shape.shards(); ++i) {
          if (lost[std::size_t(i)]) {
            ASSERT_EQ(received[std::size_t(i)], std::vector<std::uint8_t>(SHARD_BYTES, 0xA5));
          }
        }
      });
    }
  }
}

TEST(StripeRebuild, OneLossMoreThanTheRecoveryCountWritesNothing) {
  support::Rng rng(29);
  RebuildSpace space;
  for (const StripeShape shape : {StripeShape{1, 0}, StripeShape{3, 2}, StripeShape{6, 4}}) {
    SCOPED_TRACE(shape_name(shape));
    const EncodedStripe stripe(shape, rng);
    for_each_subset(shape.shards(), shape.recovery_shards + 1, [&](const std::vector<bool>& lost) {
      Shards received;
      ASSERT_EQ(stripe.lose_and_rebuild(lost, received, space), RebuildResult::TOO_FEW_SHARDS);
      for (std::size_t i = 0; i < lost.size(); ++i) {
        const auto expected =
            lost[i] ? std::vector<std::uint8_t>(SHARD_BYTES, 0xA5) : stripe.shards[i];
        ASSERT_EQ(received[i], expected) << "shard " << i;
      }
    });
  }
}

// The stripe as a decoder holding the whole transfer sees it: the lost data shards zero, every
// recovery shard turned into its syndrome (plus the recovery shard of the zeroed data).
Shards syndromes_of(const EncodedStripe& stripe, const std::vector<bool>& lost) {
  const int k = stripe.code.shape.data_shards;
  Shards zeroed(stripe.shards.begin(), stripe.shards.begin() + k);
  for (int i = 0; i < k; ++i) {
    if (lost[std::size_t(i)])
      std::fill(zeroed[std::size_t(i)].begin(), zeroed[std::size_t(i)].end(), 0);
  }
  Shards held = zeroed;
  const Shards encoded = reference::encode_shards(zeroed, stripe.code.shape.recovery_shards);
  for (std::size_t r = 0; r < encoded.size(); ++r) {
    std::vector<std::uint8_t> syndrome = stripe.shards[std::size_t(k) + r];
    for (int b = 0; b < SHARD_BYTES; ++b) syndrome[std::size_t(b)] ^= encoded[r][std::size_t(b)];
    held.push_back(syndrome);
  }
  return held;
}

// The recovery shards beyond those a rebuild uses check it: one of them altered (a shard of
// another file) and nothing is written; with none to spare the rebuild is unchecked.
TEST(StripeRebuild, SpareRecoveryShardsCheckWhatIsRebuilt) {
  support::Rng rng(37);
  RebuildSpace space;
  for (const StripeShape shape : {StripeShape{6, 4}, StripeShape{200, 55}}) {
    SCOPED_TRACE(shape_name(shape));
    const EncodedStripe stripe(shape, rng);
    std::vector<bool> lost(std::size_t(shape.shards()), false);
    lost[1] = lost[3] = true;  // two data shards lost, all recovery shards present
    std::array<bool, MAX_STRIPE_SHARDS> present{};
    for (std::size_t i = 0; i < lost.size(); ++i) present[i] = !lost[i];
    const auto n = std::size_t(shape.shards());
    const StripeCode& code = stripe.code;

    Shards held = syndromes_of(stripe, lost);
    int checked = -1;
    ASSERT_EQ(
        rebuild_from_syndromes(code, pointers(held), std::span(present.data(), n), space, &checked),
        RebuildResult::REBUILT);
    EXPECT_EQ(checked, shape.recovery_shards - 2);
    EXPECT_EQ(held[1], stripe.shards[1]);
    EXPECT_EQ(held[3], stripe.shards[3]);

    for (const std::size_t spoiled : {n - 1, std::size_t(shape.data_shards) + 2}) {
      held = syndromes_of(stripe, lost);
      held[spoiled][40] ^= 0x10;
      EXPECT_EQ(rebuild_from_syndromes(code, pointers(held), std::span(present.data(), n), space),
                RebuildResult::INCONSISTENT);
      EXPECT_EQ(held[1], std::vector<std::uint8_t>(SHARD_BYTES, 0)) << "shard " << spoiled;
      EXPECT_EQ(held[3], std::vector<std::uint8_t>(SHARD_BYTES, 0)) << "shard " << spoiled;
    }

    // Only two recovery shards left: they rebuild, and nothing checks them.
    for (std::size_t i = std::size_t(shape.data_shards) + 2; i < n; ++i) present[i] = false;
    held = syndromes_of(stripe, lost);
    ASSERT_EQ(
        rebuild_from_syndromes(code, pointers(held), std::span(present.data(), n), space, &checked),
        RebuildResult::REBUILT);
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(held[1], stripe.shards[1]);
  }
}

TEST(StripeRebuild, TheLargestStripesRebuildFromAnyOfTheirShards) {
  support::Rng rng(31);
  RebuildSpace space;
  for (const StripeShape shape :
       {StripeShape{200, 55}, StripeShape{232, 23}, StripeShape{128, 127}, StripeShape{1, 254}}) {
    SCOPED_TRACE(shape_name(shape));
    const EncodedStripe stripe(shape, rng);
    // As many losses as the code fills: the recovery shards all lost, or the first data shards,
    // or the last shards, or a random choice.
    std::vector<std::vector<bool>> patterns;
    const int n = shape.shards();
    const int m = shape.recovery_shards;
    auto pattern = [&](auto lost_at) {
      std::vector<bool> lost(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) lost[std::size_t(i)] = lost_at(i);
      patterns.push_back(lost);
    };
    pattern([&](int i) { return i >= shape.data_shards; });
    pattern([&](int i) { return i < std::min(m, shape.data_shards); });
    pattern([&](int i) { return i >= n - m; });
    for (int round = 0; round < 3; ++round) {
      std::vector<bool> lost(std::size_t(n), false);
      std::fill(lost.begin(), lost.begin() + m, true);
      for (std::size_t i = lost.size(); i > 1; --i) {
        const std::size_t j = rng.below(i);
        const bool swapped = lost[i - 1];
        lost[i - 1] = lost[j];
        lost[j] = swapped;
      }
      patterns.push_back(lost);
    }
    for (const auto& lost : patterns) {
      Shards received;
      stripe.lose_and_rebuild(lost, received, space);
      for (int i = 0; i < shape.data_shards; ++i) {
        ASSERT_EQ(received[std::size_t(i)], stripe.shards[std::size_t(i)]) << "data shard " << i;
      }
    }
  }
}

}  // namespace
}  // namespace korvex::recovery
