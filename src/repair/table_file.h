// The table file KORVEX.OVL of bit-error correction: its rule, its record in memory, its loading
// from the bytes the run reads. It lists the syndrome of every single-character alteration.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "codec/line_check.h"
#include "codec/line_format.h"
#include "repair/line_crc_reverse.h"

namespace korvex::repair {

inline constexpr int TABLE_ENTRIES = codec::CONTENT_COLUMNS * 255;  // 19,380 alterations
inline constexpr int SYNDROME_BYTES = 3;                            // 24 bits, LSB first
inline constexpr int REPAIR_BYTES = 2;                              // column, XOR mask
inline constexpr std::size_t SYNDROME_LIST_SIZE = TABLE_ENTRIES * SYNDROME_BYTES;  // 58,140
inline constexpr std::size_t REPAIR_LIST_SIZE = TABLE_ENTRIES * REPAIR_BYTES;      // 38,760
inline constexpr std::size_t TABLE_FILE_SIZE = SYNDROME_LIST_SIZE + REPAIR_LIST_SIZE;
static_assert(TABLE_FILE_SIZE == 96900);

// Line CRC (from codec::CRC_START) over each list of a sound file.
inline constexpr std::uint32_t SYNDROME_LIST_CRC = 0x0E015C;
inline constexpr std::uint32_t REPAIR_LIST_CRC = 0x1EFF87;

// The name searched for (without regard to case); the messages spell it "KORVEX.OVL".
inline constexpr const char* TABLE_FILE_NAME = "korvex.ovl";

// The 96,900 bytes of the table file: the syndrome list (3 bytes each, least significant first,
// ascending), then the repair list ((column, mask) of each syndrome, in the same order).
//
// The syndrome of column k altered by mask m is codec::line_crc_update from register 0 over 76
// bytes, all 0 but byte k = m. From register 0 the leading zeros leave the register 0, so it is the
// step over m followed by 75 - k zero bytes. The 19,380 syndromes are below 2^22 and all different:
// they are marked in a bit set of 2^22 bits, which read in order gives them sorted. Each one is
// then traced back to its column and mask by undoing zero-byte steps until the register is the
// byte m itself, after 76 - k steps (every register on the way is the syndrome of a later
// column, 0x187 or more, so none is mistaken for m). This keeps the compile-time work small;
// evaluated at run time it takes about 0.6 MB of stack.
constexpr std::array<std::uint8_t, TABLE_FILE_SIZE> make_table_file() {
  constexpr std::uint32_t WORDS = (LINE_CRC_MASK + 1) / 64;
  std::array<std::uint64_t, WORDS> present{};
  for (std::uint32_t m = 1; m <= 255; ++m) {
    std::uint32_t s = codec::LINE_CRC_TABLE[m];  // column 75
    for (int k = codec::CONTENT_COLUMNS - 1; k >= 0; --k) {
      present[s / 64] |= std::uint64_t{1} << (s % 64);
      s = codec::LINE_CRC_TABLE[s & 0xFF] ^ (s >> 8);
    }
  }
  std::array<std::uint8_t, TABLE_FILE_SIZE> bytes{};
  std::size_t n = 0;
  for (std::uint32_t w = 0; w < WORDS; ++w) {
    for (std::uint64_t word = present[w]; word != 0; word &= word - 1) {
      const std::uint32_t s = w * 64 + static_cast<std::uint32_t>(std::countr_zero(word));
      std::uint32_t r = s;
      int steps = 0;
      do {
        r = line_crc_unstep(r, 0);
        ++steps;
      } while (r > 0xFF);
      for (int i = 0; i < SYNDROME_BYTES; ++i) {
        bytes[n * SYNDROME_BYTES + i] = static_cast<std::uint8_t>(s >> (8 * i));
      }
      bytes[SYNDROME_LIST_SIZE + n * REPAIR_BYTES] =
          static_cast<std::uint8_t>(codec::CONTENT_COLUMNS - steps);
      bytes[SYNDROME_LIST_SIZE + n * REPAIR_BYTES + 1] = static_cast<std::uint8_t>(r);
      ++n;
    }
  }
  return bytes;
}

// The loaded lists and the switch that ends bit-error correction for the run. Owned by the
// decoding run, set up empty, never reset: no memory is held until the first load.
struct BitTable {
  std::unique_ptr<std::uint8_t[]> bytes;  // the TABLE_FILE_SIZE bytes of the file once loaded
  bool bit_correction_off = false;        // a load failed; never cleared

  bool loaded() const { return bytes != nullptr; }
  const std::uint8_t* syndromes() const { return bytes.get(); }
  const std::uint8_t* repairs() const { return bytes.get() + SYNDROME_LIST_SIZE; }
};

// Why the table file cannot be used.
enum class TableFault : std::uint8_t {
  NO_MEMORY,    // the memory for its lists cannot be had
  NOT_LOCATED,  // not in the current directory, and there is no directory to look in (KOE)
  NOT_FOUND,    // neither in the current directory nor in the directory of KOE
  READ_ERROR,   // it holds fewer than TABLE_FILE_SIZE bytes, or reading failed
  NOT_INTACT,   // a list fails its CRC, or the file is not well formed
};

// Where the table file comes from: the repairs know no directory and read no file themselves.
// The run finds it ("korvex.ovl" in any case of the name, in the current directory, else in the
// directory of KOE or the installation's data directory) and reads it.
class TableFileSource {
 public:
  virtual ~TableFileSource() = default;
  // Fills `bytes` (TABLE_FILE_SIZE of them) with the first bytes of the table file; a fault
  // (NOT_LOCATED, NOT_FOUND or READ_ERROR) when it cannot.
  virtual std::optional<TableFault> read(std::span<std::uint8_t> bytes) = 0;
  // Told once, when a load has failed: bit errors are not corrected for the rest of the run.
  virtual void unusable(TableFault fault) = 0;
};

// Loads the table file into `table` (which must be neither loaded nor off) from `source`. The
// file must pass both list CRCs and be well formed (syndromes ascending, columns 0-75, masks not
// 0). A failure is told to `source`, sets bit_correction_off and returns false; success returns
// true and keeps the lists.
bool load_table_file(BitTable& table, TableFileSource& source);

// The entry, whose (column, mask) repairs the line, for `syndrome` (the low 24 bits are compared)
// in a loaded table; none when the syndrome is not listed. A binary search of at most 15 steps.
std::optional<int> find_syndrome(const BitTable& table, std::uint32_t syndrome);

}  // namespace korvex::repair
