// The GF(2^8) arithmetic of the erasure code in plain C++, for the builds without ISA-L: the
// field's logarithms made at compile time, and shards multiplied through the nibble tables, 32
// bytes at a time where the processor has AVX2, byte by byte elsewhere and for the last bytes.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KORVEX_WIDE_PRODUCTS 1
#endif

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

#include "recovery/gf256.h"

namespace korvex::recovery::gf256 {

namespace {

// x^8 + x^4 + x^3 + x^2 + 1; x (the element 2) generates the field's 255 nonzero elements.
constexpr unsigned FIELD_POLYNOMIAL = 0x11D;
constexpr int FIELD_ORDER = 255;  // the nonzero elements

// The powers of x and their logarithms. The powers are written twice over, so that the sum of
// two logarithms indexes them without a reduction.
struct Logarithms {
  std::array<std::uint8_t, 2 * FIELD_ORDER> power{};
  std::array<std::uint8_t, FIELD_ORDER + 1> log{};  // log[0] is never read
};

constexpr Logarithms make_logarithms() {
  Logarithms tables;
  unsigned element = 1;
  for (int exponent = 0; exponent < FIELD_ORDER; ++exponent) {
    tables.power[std::size_t(exponent)] = static_cast<std::uint8_t>(element);
    tables.power[std::size_t(exponent + FIELD_ORDER)] = static_cast<std::uint8_t>(element);
    tables.log[element] = static_cast<std::uint8_t>(exponent);
    element <<= 1;
    if (element & 0x100) element ^= FIELD_POLYNOMIAL;
  }
  return tables;
}

constexpr Logarithms LOGARITHMS = make_logarithms();

constexpr std::uint8_t multiply_elements(std::uint8_t a, std::uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return LOGARITHMS.power[std::size_t{LOGARITHMS.log[a]} + LOGARITHMS.log[b]];
}

// The inverse of a nonzero element.
constexpr std::uint8_t inverse_of(std::uint8_t a) {
  return LOGARITHMS.power[std::size_t(FIELD_ORDER - LOGARITHMS.log[a])];
}

// Every nonzero element is a power of x exactly once, and every product by the inverse is 1.
constexpr bool field_is_whole() {
  std::array<bool, FIELD_ORDER + 1> seen{};
  for (int exponent = 0; exponent < FIELD_ORDER; ++exponent) {
    const std::uint8_t element = LOGARITHMS.power[std::size_t(exponent)];
    if (element == 0 || seen[element]) return false;
    seen[element] = true;
  }
  for (unsigned a = 1; a <= FIELD_ORDER; ++a) {
    if (multiply_elements(static_cast<std::uint8_t>(a), inverse_of(static_cast<std::uint8_t>(a))) !=
        1) {
      return false;
    }
  }
  return true;
}
static_assert(field_is_whole());
static_assert(multiply_elements(2, 0x80) == 0x1D && LOGARITHMS.power[8] == 0x1D);

// The product of `in` by the coefficient whose tables are `table`: one product of each nibble.
inline std::uint8_t product(const std::uint8_t* table, std::uint8_t in) {
  return table[in & 0x0F] ^ table[16 + (in >> 4)];
}

constexpr std::size_t T = TABLE_BYTES_PER_COEFFICIENT;

#ifdef KORVEX_WIDE_PRODUCTS
constexpr std::size_t WIDE = 32;

// The products of 32 bytes by one coefficient whose nibble tables are `low` and `high` (each in
// both halves): the two nibbles of every byte look up their products side by side.
[[gnu::target("avx2")]] inline __m256i wide_product(__m256i low, __m256i high, __m256i in) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low_products = _mm256_shuffle_epi8(low, _mm256_and_si256(in, nibble));
  const __m256i high_products =
      _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble));
  return _mm256_xor_si256(low_products, high_products);
}

[[gnu::target("avx2")]] inline __m256i table_half(const std::uint8_t* table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

// combine() below over the whole blocks of WIDE bytes; returns the bytes done.
template <int SOURCES, bool ADD>
[[gnu::target("avx2")]] std::size_t combine_wide(std::size_t length, const std::uint8_t* tables,
                                                 const std::uint8_t* const* in, std::uint8_t* out) {
  __m256i low[SOURCES];
  __m256i high[SOURCES];
  for (int s = 0; s < SOURCES; ++s) {
    low[s] = table_half(tables + std::size_t(s) * T);
    high[s] = table_half(tables + std::size_t(s) * T + 16);
  }
  std::size_t b = 0;
  for (; b + WIDE <= length; b += WIDE) {
    __m256i sum = ADD ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + b))
                      : _mm256_setzero_si256();
    for (int s = 0; s < SOURCES; ++s) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[s] + b));
      sum = _mm256_xor_si256(sum, wide_product(low[s], high[s], bytes));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b), sum);
  }
  return b;
}

// spread() below over the whole blocks of WIDE bytes; returns the bytes done.
template <int ROWS>
[[gnu::target("avx2")]] std::size_t spread_wide(std::size_t length, const std::uint8_t* tables,
                                                std::size_t stride, const std::uint8_t* in,
                                                std::uint8_t* const* out) {
  __m256i low[ROWS];
  __m256i high[ROWS];
  for (int r = 0; r < ROWS; ++r) {
    low[r] = table_half(tables + std::size_t(r) * stride);
    high[r] = table_half(tables + std::size_t(r) * stride + 16);
  }
  std::size_t b = 0;
  for (; b + WIDE <= length; b += WIDE) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + b));
    for (int r = 0; r < ROWS; ++r) {
      auto* to = reinterpret_cast<__m256i*>(out[r] + b);
      _mm256_storeu_si256(
          to, _mm256_xor_si256(_mm256_loadu_si256(to), wide_product(low[r], high[r], bytes)));
    }
  }
  return b;
}
#endif

// out = (or, with ADD, out +=) the sum of the products of up to four sources by their
// coefficients, whose tables stand TABLE_BYTES_PER_COEFFICIENT apart. Four at once make one
// pass over the output for four sources.
template <int SOURCES, bool ADD>
void combine(std::size_t length, const std::uint8_t* tables, const std::uint8_t* const* in,
             std::uint8_t* __restrict out) {
  std::size_t b = 0;
#ifdef KORVEX_WIDE_PRODUCTS
  if (__builtin_cpu_supports("avx2")) b = combine_wide<SOURCES, ADD>(length, tables, in, out);
#endif
  const std::uint8_t* __restrict s0 = in[0];
  const std::uint8_t* __restrict s1 = SOURCES > 1 ? in[1] : nullptr;
  const std::uint8_t* __restrict s2 = SOURCES > 2 ? in[2] : nullptr;
  const std::uint8_t* __restrict s3 = SOURCES > 3 ? in[3] : nullptr;
  for (; b < length; ++b) {
    std::uint8_t sum = product(tables, s0[b]);
    if constexpr (SOURCES > 1) sum ^= product(tables + T, s1[b]);
    if constexpr (SOURCES > 2) sum ^= product(tables + 2 * T, s2[b]);
    if constexpr (SOURCES > 3) sum ^= product(tables + 3 * T, s3[b]);
    if constexpr (ADD) sum ^= out[b];
    out[b] = sum;
  }
}

// out[r] += the product of `in` by the coefficient of row r, for up to four rows whose tables
// stand `stride` apart: one pass over the source for four outputs.
template <int ROWS>
void spread(std::size_t length, const std::uint8_t* tables, std::size_t stride,
            const std::uint8_t* __restrict in, std::uint8_t* const* out) {
  std::size_t b = 0;
#ifdef KORVEX_WIDE_PRODUCTS
  if (__builtin_cpu_supports("avx2")) b = spread_wide<ROWS>(length, tables, stride, in, out);
#endif
  for (; b < length; ++b) {
    const std::uint8_t byte = in[b];
    for (int r = 0; r < ROWS; ++r) out[r][b] ^= product(tables + std::size_t(r) * stride, byte);
  }
}

}  // namespace

std::uint8_t element_product(std::uint8_t a, std::uint8_t b) { return multiply_elements(a, b); }

std::uint8_t element_inverse(std::uint8_t a) { return inverse_of(a); }

void make_cauchy_matrix(int rows, int columns, std::uint8_t* matrix) {
  assert(columns >= 1 && rows >= columns && rows <= FIELD_ORDER);
  const auto width = static_cast<std::size_t>(columns);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      std::uint8_t& cell = matrix[std::size_t(i) * width + std::size_t(j)];
      if (i < columns) {
        cell = i == j ? 1 : 0;
      } else {
        cell = inverse_of(static_cast<std::uint8_t>(i ^ j));  // never 0: j < columns <= i
      }
    }
  }
}

bool invert_matrix(std::uint8_t* square, std::uint8_t* inverse, int n) {
  // Gauss-Jordan elimination: the row operations that take `square` to the identity take the
  // identity to the inverse.
  const auto size = static_cast<std::size_t>(n);
  auto cell = [size](std::uint8_t* m, std::size_t r, std::size_t c) -> std::uint8_t& {
    return m[r * size + c];
  };
  for (std::size_t r = 0; r < size; ++r) {
    for (std::size_t c = 0; c < size; ++c) cell(inverse, r, c) = r == c ? 1 : 0;
  }
  for (std::size_t column = 0; column < size; ++column) {
    std::size_t pivot = column;
    while (pivot < size && cell(square, pivot, column) == 0) ++pivot;
    if (pivot == size) return false;
    if (pivot != column) {
      for (std::size_t c = 0; c < size; ++c) {
        std::swap(cell(square, pivot, c), cell(square, column, c));
        std::swap(cell(inverse, pivot, c), cell(inverse, column, c));
      }
    }
    const std::uint8_t scale = inverse_of(cell(square, column, column));
    for (std::size_t c = 0; c < size; ++c) {
      cell(square, column, c) = multiply_elements(cell(square, column, c), scale);
      cell(inverse, column, c) = multiply_elements(cell(inverse, column, c), scale);
    }
    for (std::size_t r = 0; r < size; ++r) {
      const std::uint8_t factor = cell(square, r, column);
      if (r == column || factor == 0) continue;
      for (std::size_t c = 0; c < size; ++c) {
        cell(square, r, c) ^= multiply_elements(factor, cell(square, column, c));
        cell(inverse, r, c) ^= multiply_elements(factor, cell(inverse, column, c));
      }
    }
  }
  return true;
}

void make_tables(int columns, int rows, const std::uint8_t* matrix, std::uint8_t* tables) {
  const std::size_t coefficients = std::size_t(columns) * std::size_t(rows);
  for (std::size_t i = 0; i < coefficients; ++i) {
    std::uint8_t* table = tables + i * TABLE_BYTES_PER_COEFFICIENT;
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
      table[nibble] = multiply_elements(matrix[i], static_cast<std::uint8_t>(nibble));
      table[16 + nibble] = multiply_elements(matrix[i], static_cast<std::uint8_t>(nibble << 4));
    }
  }
}

void multiply(std::size_t length, int columns, int rows, const std::uint8_t* tables,
              const std::uint8_t* const* in, std::uint8_t* const* out) {
  const auto width = static_cast<std::size_t>(columns);
  for (std::size_t r = 0; r < std::size_t(rows); ++r) {
    const std::uint8_t* row = tables + r * width * T;
    // The first sources write the output, the others add to it, four at a time.
    std::size_t j = std::min<std::size_t>(width, 4);
    switch (j) {
      case 1:
        combine<1, false>(length, row, in, out[r]);
        break;
      case 2:
        combine<2, false>(length, row, in, out[r]);
        break;
      case 3:
        combine<3, false>(length, row, in, out[r]);
        break;
      default:
        combine<4, false>(length, row, in, out[r]);
    }
    for (; j + 4 <= width; j += 4) {
      combine<4, true>(length, row + j * T, in + j, out[r]);
    }
    for (; j < width; ++j) {
      combine<1, true>(length, row + j * T, in + j, out[r]);
    }
  }
}

void multiply_add(std::size_t length, int columns, int rows, int column, const std::uint8_t* tables,
                  const std::uint8_t* in, std::uint8_t* const* out) {
  const std::size_t stride = std::size_t(columns) * TABLE_BYTES_PER_COEFFICIENT;
  const std::uint8_t* table = tables + std::size_t(column) * TABLE_BYTES_PER_COEFFICIENT;
  std::size_t r = 0;
  for (; r + 4 <= std::size_t(rows); r += 4)
    spread<4>(length, table + r * stride, stride, in, out + r);
  for (; r < std::size_t(rows); ++r) spread<1>(length, table + r * stride, stride, in, out + r);
}

}  // namespace korvex::recovery::gf256
