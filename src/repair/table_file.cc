// Testing and keeping the table file of bit-error correction, and the syndrome lookup. A load runs
// once per decoding run, on the first line that fails its check.
#include "repair/table_file.h"

#include <new>

namespace korvex::repair {

using codec::CRC_START;
using codec::line_crc_update;

namespace {

std::uint32_t syndrome_at(const std::uint8_t* list, int n) {
  const std::uint8_t* s = list + n * SYNDROME_BYTES;
  return s[0] | std::uint32_t{s[1]} << 8 | std::uint32_t{s[2]} << 16;
}

// What the list CRCs cannot promise: a crafted file could match them and still name a column
// outside the content (a write past the line) or list syndromes out of order.
bool well_formed(const std::uint8_t* syndromes, const std::uint8_t* repairs) {
  for (int n = 0; n < TABLE_ENTRIES; ++n) {
    if (repairs[n * REPAIR_BYTES] >= codec::CONTENT_COLUMNS) return false;
    if (repairs[n * REPAIR_BYTES + 1] == 0) return false;
    if (n > 0 && syndrome_at(syndromes, n - 1) >= syndrome_at(syndromes, n)) return false;
  }
  return true;
}

bool fail(BitTable& table, TableFileSource& source, TableFault fault) {
  table.bit_correction_off = true;
  source.unusable(fault);
  return false;
}

}  // namespace

bool load_table_file(BitTable& table, TableFileSource& source) {
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[TABLE_FILE_SIZE]);
  if (!bytes) return fail(table, source, TableFault::NO_MEMORY);
  if (const std::optional<TableFault> fault =
          source.read(std::span(bytes.get(), TABLE_FILE_SIZE))) {
    return fail(table, source, *fault);
  }
  const std::uint8_t* syndromes = bytes.get();
  const std::uint8_t* repairs = bytes.get() + SYNDROME_LIST_SIZE;
  const bool sound =
      line_crc_update(CRC_START, syndromes, SYNDROME_LIST_SIZE) == SYNDROME_LIST_CRC &&
      line_crc_update(CRC_START, repairs, REPAIR_LIST_SIZE) == REPAIR_LIST_CRC &&
      well_formed(syndromes, repairs);
  if (!sound) return fail(table, source, TableFault::NOT_INTACT);
  table.bytes = std::move(bytes);
  return true;
}

std::optional<int> find_syndrome(const BitTable& table, std::uint32_t syndrome) {
  syndrome &= 0xFFFFFF;
  int low = 0;
  int high = TABLE_ENTRIES;  // search [low, high)
  while (low < high) {
    const int mid = low + (high - low) / 2;
    const std::uint32_t s = syndrome_at(table.syndromes(), mid);
    if (s == syndrome) return mid;
    if (s < syndrome) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::nullopt;
}

}  // namespace korvex::repair
