// The arithmetic of the erasure code over GF(2^8) (field polynomial 0x11D) that a stripe needs:
// its Cauchy matrix, the inverse of a square of it, and shards multiplied by a matrix. Two
// backends, chosen by the build: ISA-L where it is installed, plain tables elsewhere; both give
// the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex::recovery::gf256 {

// The multiplication tables of one coefficient c: the products c * n for the 16 values n of a
// low nibble, then c * (n << 4) for those of a high nibble. A matrix's tables hold them row by
// row, so the tables of row r of a matrix with `columns` columns begin at r * columns times this.
inline constexpr std::size_t TABLE_BYTES_PER_COEFFICIENT = 32;

// The systematic Cauchy encode matrix of `columns` data shards, `rows` rows in all (rows >=
// columns, rows <= 255): the identity on top, below it row i, column j, 1 / (i XOR j). Writes
// rows x columns bytes, row by row.
void make_cauchy_matrix(int rows, int columns, std::uint8_t* matrix);

// The product of two elements, and the inverse of a nonzero one.
std::uint8_t element_product(std::uint8_t a, std::uint8_t b);
std::uint8_t element_inverse(std::uint8_t a);

// The inverse of the n x n matrix `square` into `inverse` (n x n bytes); `square` is overwritten.
// False when the matrix is singular.
bool invert_matrix(std::uint8_t* square, std::uint8_t* inverse, int n);

// The tables of a matrix of `rows` rows and `columns` columns: rows x columns x
// TABLE_BYTES_PER_COEFFICIENT bytes.
void make_tables(int columns, int rows, const std::uint8_t* matrix, std::uint8_t* tables);

// out[r] = sum over j of matrix[r][j] times in[j], byte by byte over `length` bytes, for the
// `rows` outputs of a matrix of `columns` columns given by its tables.
void multiply(std::size_t length, int columns, int rows, const std::uint8_t* tables,
              const std::uint8_t* const* in, std::uint8_t* const* out);

// out[r] += matrix[r][column] times `in`, over `length` bytes, for every one of the `rows`
// outputs: a source added to what the others have made, in any order.
void multiply_add(std::size_t length, int columns, int rows, int column, const std::uint8_t* tables,
                  const std::uint8_t* in, std::uint8_t* const* out);

}  // namespace korvex::recovery::gf256
