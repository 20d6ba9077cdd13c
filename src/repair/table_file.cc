// Locating, reading and testing the table file of bit-error correction, and the syndrome lookup.
// Runs once per decoding run, on the first line that fails its check.
#include "repair/table_file.h"

#include <new>

namespace korvex::repair {

using codec::CRC_START;
using codec::line_crc_update;

namespace {

constexpr const char* NO_ATTEMPT = "No attempt can be made to correct bit errors.\n";

std::FILE* open_table_file(const FindRegularFile& find, const std::string& directory) {
  const std::optional<std::string> path = find(directory, TABLE_FILE_NAME);
  return path ? std::fopen(path->c_str(), "rb") : nullptr;
}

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

bool fail(BitTable& table, std::FILE* messages) {
  table.bit_correction_off = true;
  std::fflush(messages);
  return false;
}

}  // namespace

bool load_table_file(BitTable& table, const std::optional<std::string>& directory,
                     const FindRegularFile& find, std::FILE* messages) {
  std::unique_ptr<std::uint8_t[]> syndromes(new (std::nothrow) std::uint8_t[SYNDROME_LIST_SIZE]);
  std::unique_ptr<std::uint8_t[]> repairs;
  if (syndromes) repairs.reset(new (std::nothrow) std::uint8_t[REPAIR_LIST_SIZE]);
  if (!syndromes || !repairs) {
    std::fputs("\nNot enough memory available for Bit Error Correction\n", messages);
    return fail(table, messages);
  }

  std::FILE* file = open_table_file(find, "");
  if (file == nullptr) {
    if (!directory) {
      std::fputs("Environment variable 'KOE' not found, ", messages);
      std::fputs("file 'KORVEX.OVL' cannot be located.\n", messages);
      std::fputs(NO_ATTEMPT, messages);
      return fail(table, messages);
    }
    // Held as a string of any length; the separator is added only when missing.
    std::string dir = *directory;
    if (dir.empty() || dir.back() != '/') dir += '/';
    file = open_table_file(find, dir);
    if (file == nullptr) {
      std::fputs("\nFile 'KORVEX.OVL' not found\n", messages);
      std::fputs(NO_ATTEMPT, messages);
      return fail(table, messages);
    }
  }

  const bool read = std::fread(syndromes.get(), SYNDROME_BYTES, TABLE_ENTRIES, file) ==
                        static_cast<std::size_t>(TABLE_ENTRIES) &&
                    std::fread(repairs.get(), REPAIR_BYTES, TABLE_ENTRIES, file) ==
                        static_cast<std::size_t>(TABLE_ENTRIES);
  if (!read) {
    std::fputs("\nError while reading in 'KORVEX.OVL'\n", messages);
    std::fclose(file);
    std::fputs(NO_ATTEMPT, messages);
    return fail(table, messages);
  }
  std::fclose(file);

  const bool sound =
      line_crc_update(CRC_START, syndromes.get(), SYNDROME_LIST_SIZE) == SYNDROME_LIST_CRC &&
      line_crc_update(CRC_START, repairs.get(), REPAIR_LIST_SIZE) == REPAIR_LIST_CRC &&
      well_formed(syndromes.get(), repairs.get());
  if (!sound) {
    std::fputs("'KORVEX.OVL' failed integrity test.\n", messages);
    std::fputs(NO_ATTEMPT, messages);
    return fail(table, messages);
  }

  table.syndromes = std::move(syndromes);
  table.repairs = std::move(repairs);
  return true;
}

std::optional<int> find_syndrome(const BitTable& table, std::uint32_t syndrome) {
  syndrome &= 0xFFFFFF;
  int low = 0;
  int high = TABLE_ENTRIES;  // search [low, high)
  while (low < high) {
    const int mid = low + (high - low) / 2;
    const std::uint32_t s = syndrome_at(table.syndromes.get(), mid);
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
