// The GF(2^8) arithmetic of the erasure code through ISA-L's public interface, for the builds
// that have it: gf_gen_cauchy1_matrix, gf_invert_matrix, ec_init_tables, ec_encode_data(_update).
#include <isa-l/erasure_code.h>

#include "recovery/gf256.h"

namespace korvex::recovery::gf256 {

namespace {

// ISA-L takes non-const pointers for buffers that it only reads.
unsigned char* writable(const std::uint8_t* bytes) { return const_cast<unsigned char*>(bytes); }
unsigned char** writable(const std::uint8_t* const* pointers) {
  return const_cast<unsigned char**>(pointers);
}
unsigned char** writable(std::uint8_t* const* pointers) {
  return const_cast<unsigned char**>(pointers);
}

}  // namespace

std::uint8_t element_product(std::uint8_t a, std::uint8_t b) { return gf_mul(a, b); }

std::uint8_t element_inverse(std::uint8_t a) { return gf_inv(a); }

void make_cauchy_matrix(int rows, int columns, std::uint8_t* matrix) {
  gf_gen_cauchy1_matrix(matrix, rows, columns);
}

bool invert_matrix(std::uint8_t* square, std::uint8_t* inverse, int n) {
  return gf_invert_matrix(square, inverse, n) == 0;
}

void make_tables(int columns, int rows, const std::uint8_t* matrix, std::uint8_t* tables) {
  ec_init_tables(columns, rows, writable(matrix), tables);
}

void multiply(std::size_t length, int columns, int rows, const std::uint8_t* tables,
              const std::uint8_t* const* in, std::uint8_t* const* out) {
  ec_encode_data(static_cast<int>(length), columns, rows, writable(tables), writable(in),
                 writable(out));
}

void multiply_add(std::size_t length, int columns, int rows, int column, const std::uint8_t* tables,
                  const std::uint8_t* in, std::uint8_t* const* out) {
  ec_encode_data_update(static_cast<int>(length), columns, rows, column, writable(tables),
                        writable(in), writable(out));
}

}  // namespace korvex::recovery::gf256
