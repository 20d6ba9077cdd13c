// A plain GF(2^8) and Reed-Solomon code, written from the field's definition: products by shift
// and add, inverses by search, matrices by Gauss-Jordan. The erasure code of the recovery
// library (ISA-L) is checked against it; used only by tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvex::reference {

// x^8 + x^4 + x^3 + x^2 + 1, the field polynomial of ISA-L's erasure code.
inline constexpr unsigned GF_POLY = 0x11D;

// The product by shift and add, reducing whenever x^8 appears.
constexpr std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b) {
  unsigned product = 0;
  unsigned shifted = a;
  for (int bit = 0; bit < 8; ++bit) {
    if ((b >> bit) & 1) product ^= shifted;
    shifted <<= 1;
    if (shifted & 0x100) shifted ^= GF_POLY;
  }
  return static_cast<std::uint8_t>(product);
}

// The inverse by searching the element whose product is 1; 0 has none and gives 0.
constexpr std::uint8_t gf_inv(std::uint8_t a) {
  for (unsigned b = 1; b < 256; ++b) {
    if (gf_mul(a, static_cast<std::uint8_t>(b)) == 1) return static_cast<std::uint8_t>(b);
  }
  return 0;
}

static_assert(gf_mul(2, 0x80) == 0x1D && gf_mul(0x53, gf_inv(0x53)) == 1);

// A matrix of GF(2^8) elements, row by row.
struct GfMatrix {
  int rows = 0;
  int columns = 0;
  std::vector<std::uint8_t> cells;

  std::uint8_t& at(int r, int c) {
    return cells[std::size_t(r) * std::size_t(columns) + std::size_t(c)];
  }
  std::uint8_t at(int r, int c) const {
    return cells[std::size_t(r) * std::size_t(columns) + std::size_t(c)];
  }
};

// The systematic Cauchy encode matrix of `data` data shards and `recovery` recovery shards: the
// identity on top, below it row i (i = data .. data + recovery - 1), column j: 1 / (i XOR j).
inline GfMatrix cauchy_matrix(int data, int recovery) {
  GfMatrix m{data + recovery, data, std::vector<std::uint8_t>(std::size_t(data + recovery) * data)};
  for (int i = 0; i < data; ++i) m.at(i, i) = 1;
  for (int i = data; i < data + recovery; ++i) {
    for (int j = 0; j < data; ++j) m.at(i, j) = gf_inv(static_cast<std::uint8_t>(i ^ j));
  }
  return m;
}

// Row `row` of `m` times the shards: sum over j of m[row][j] * shard_j, byte by byte.
inline std::vector<std::uint8_t> combine(const GfMatrix& m, int row,
                                         const std::vector<std::vector<std::uint8_t>>& shards) {
  std::vector<std::uint8_t> out(shards.empty() ? 0 : shards[0].size());
  for (int j = 0; j < m.columns; ++j) {
    const std::uint8_t factor = m.at(row, j);
    for (std::size_t b = 0; b < out.size(); ++b) out[b] ^= gf_mul(factor, shards[j][b]);
  }
  return out;
}

// The recovery shards of `data` under the Cauchy code with `recovery` recovery shards.
inline std::vector<std::vector<std::uint8_t>> encode_shards(
    const std::vector<std::vector<std::uint8_t>>& data, int recovery) {
  const GfMatrix m = cauchy_matrix(static_cast<int>(data.size()), recovery);
  std::vector<std::vector<std::uint8_t>> out;
  for (int r = 0; r < recovery; ++r) out.push_back(combine(m, m.columns + r, data));
  return out;
}

// The inverse of a square matrix by Gauss-Jordan elimination; none when it is singular.
inline std::optional<GfMatrix> invert(GfMatrix m) {
  const int n = m.rows;
  GfMatrix inverse{n, n, std::vector<std::uint8_t>(std::size_t(n) * n)};
  for (int i = 0; i < n; ++i) inverse.at(i, i) = 1;
  for (int column = 0; column < n; ++column) {
    int pivot = column;
    while (pivot < n && m.at(pivot, column) == 0) ++pivot;
    if (pivot == n) return std::nullopt;
    for (int c = 0; c < n; ++c) {
      std::swap(m.at(pivot, c), m.at(column, c));
      std::swap(inverse.at(pivot, c), inverse.at(column, c));
    }
    const std::uint8_t scale = gf_inv(m.at(column, column));
    for (int c = 0; c < n; ++c) {
      m.at(column, c) = gf_mul(m.at(column, c), scale);
      inverse.at(column, c) = gf_mul(inverse.at(column, c), scale);
    }
    for (int r = 0; r < n; ++r) {
      const std::uint8_t factor = m.at(r, column);
      if (r == column || factor == 0) continue;
      for (int c = 0; c < n; ++c) {
        m.at(r, c) ^= gf_mul(factor, m.at(column, c));
        inverse.at(r, c) ^= gf_mul(factor, inverse.at(column, c));
      }
    }
  }
  return inverse;
}

}  // namespace korvex::reference
