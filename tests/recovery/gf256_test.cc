// The GF(2^8) arithmetic of the build (ISA-L or plain) against the plain reference: products of
// shards at lengths on both sides of the blocks a backend works in, from unaligned buffers, with
// sources and rows in every grouping; and the inverse of a matrix, or none.
#include "recovery/gf256.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "reference/gf256_reference.h"
#include "support/sample_data.h"

namespace korvex::recovery::gf256 {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::size_t count, support::Rng& rng) {
  Bytes bytes(count);
  for (auto& byte : bytes) byte = rng.byte();
  return bytes;
}

// `count` buffers of `length` bytes, each starting one byte past an allocation's start, so that
// no backend can count on aligned shards, and with a byte after its end.
struct Buffers {
  std::vector<Bytes> storage;
  std::vector<std::uint8_t*> at;

  Buffers(int count, std::size_t length, support::Rng& rng) {
    for (int i = 0; i < count; ++i) storage.push_back(random_bytes(length + 2, rng));
    point();
  }
  Buffers(const Buffers& other) : storage(other.storage) { point(); }
  Buffers& operator=(const Buffers&) = delete;
  void point() {
    for (auto& bytes : storage) at.push_back(bytes.data() + 1);
  }
  Bytes contents(int i, std::size_t length) const {
    return Bytes(at[std::size_t(i)], at[std::size_t(i)] + length);
  }
  // The bytes before and after buffer i.
  std::pair<std::uint8_t, std::uint8_t> around(int i) const {
    return {storage[std::size_t(i)].front(), storage[std::size_t(i)].back()};
  }
};

TEST(Gf256, ProductsOfShardsEqualTheReference) {
  support::Rng rng(5);
  for (const std::size_t length : {1u, 15u, 31u, 32u, 33u, 64u, 72u, 97u, 200u}) {
    for (const int columns : {1, 2, 3, 4, 5, 6, 7, 9}) {
      for (const int rows : {1, 3, 4, 5, 9}) {
        SCOPED_TRACE(testing::Message() << length << " bytes, " << rows << " x " << columns);
        // Coefficients 0 and 1 among arbitrary ones.
        Bytes matrix = random_bytes(std::size_t(rows) * std::size_t(columns), rng);
        matrix[0] = 0;
        matrix[matrix.size() - 1] = 1;
        Bytes tables(matrix.size() * TABLE_BYTES_PER_COEFFICIENT);
        make_tables(columns, rows, matrix.data(), tables.data());
        const Buffers in(columns, length, rng);
        Buffers out(rows, length, rng);
        const Buffers before = out;
        std::vector<const std::uint8_t*> sources(in.at.begin(), in.at.end());

        multiply(length, columns, rows, tables.data(), sources.data(), out.at.data());
        for (int r = 0; r < rows; ++r) {
          Bytes expected(length, 0);
          for (int j = 0; j < columns; ++j) {
            const std::uint8_t c = matrix[std::size_t(r * columns + j)];
            for (std::size_t b = 0; b < length; ++b) {
              expected[b] ^= reference::gf_mul(c, in.at[std::size_t(j)][b]);
            }
          }
          ASSERT_EQ(out.contents(r, length), expected) << "multiply, row " << r;
          ASSERT_EQ(out.around(r), before.around(r));
        }

        // One column added to what the outputs held.
        const int column = columns / 2;
        Buffers added = before;
        multiply_add(length, columns, rows, column, tables.data(), in.at[std::size_t(column)],
                     added.at.data());
        for (int r = 0; r < rows; ++r) {
          Bytes expected = before.contents(r, length);
          const std::uint8_t c = matrix[std::size_t(r * columns + column)];
          for (std::size_t b = 0; b < length; ++b) {
            expected[b] ^= reference::gf_mul(c, in.at[std::size_t(column)][b]);
          }
          ASSERT_EQ(added.contents(r, length), expected) << "multiply_add, row " << r;
          ASSERT_EQ(added.around(r), before.around(r));
        }
      }
    }
  }
}

TEST(Gf256, InverseOfASquareOfTheCauchyMatrixOrNoneOfASingularOne) {
  support::Rng rng(7);
  for (const int n : {1, 2, 5, 16, 127}) {
    SCOPED_TRACE(n);
    // Rows of the Cauchy matrix below the identity, columns 0 .. n - 1: always invertible.
    const reference::GfMatrix cauchy = reference::cauchy_matrix(n, n);
    Bytes square(cauchy.cells.begin() + n * n, cauchy.cells.end());
    const std::optional<reference::GfMatrix> expected = reference::invert({n, n, square});
    ASSERT_TRUE(expected);
    Bytes inverse(square.size());
    ASSERT_TRUE(invert_matrix(square.data(), inverse.data(), n));
    EXPECT_EQ(inverse, expected->cells);

    // A row that is another one times a factor makes it singular.
    if (n < 2) continue;
    Bytes singular = random_bytes(std::size_t(n) * std::size_t(n), rng);
    for (int c = 0; c < n; ++c) {
      singular[std::size_t(n + c)] = reference::gf_mul(0x35, singular[std::size_t(c)]);
    }
    EXPECT_FALSE(invert_matrix(singular.data(), inverse.data(), n));
  }
}

}  // namespace
}  // namespace korvex::recovery::gf256
