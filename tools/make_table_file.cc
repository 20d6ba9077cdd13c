// Writes the table file KORVEX.OVL of bit-error correction, built at compile time by its rule.
// Run by the build, which puts the file beside the korvex executable; takes the output path.
#include <cstdio>

#include "repair/table_file.h"

namespace {

using namespace korvex::repair;
using korvex::codec::CRC_START;
using korvex::codec::line_crc_update_bytewise;

constexpr auto TABLE = make_table_file();

constexpr std::uint32_t syndrome(int n) {
  return TABLE[3 * n] | std::uint32_t{TABLE[3 * n + 1]} << 8 |
         std::uint32_t{TABLE[3 * n + 2]} << 16;
}
constexpr bool entry_is(int n, std::uint32_t s, int column, int mask) {
  return syndrome(n) == s && TABLE[SYNDROME_LIST_SIZE + 2 * n] == column &&
         TABLE[SYNDROME_LIST_SIZE + 2 * n + 1] == mask;
}

static_assert(entry_is(0, 0x000187, 8, 230));
static_assert(entry_is(1, 0x000201, 74, 40));
static_assert(entry_is(2, 0x0002A1, 71, 170));
static_assert(entry_is(TABLE_ENTRIES - 1, 0x3FFFF0, 73, 60));
static_assert(line_crc_update_bytewise(CRC_START, TABLE.data(), SYNDROME_LIST_SIZE) ==
              SYNDROME_LIST_CRC);
static_assert(line_crc_update_bytewise(CRC_START, TABLE.data() + SYNDROME_LIST_SIZE,
                                       REPAIR_LIST_SIZE) == REPAIR_LIST_CRC);

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_table_file OUTPUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(TABLE.data(), 1, TABLE.size(), out) == TABLE.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "%s: write failed\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
