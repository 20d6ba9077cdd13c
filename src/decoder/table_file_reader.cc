// Finding and reading the table file of a decoding run, for the bit-error correction of the
// repairs, which read no file themselves.
#include "decoder/table_file_reader.h"

#include "platform/files.h"

namespace korvex::decoder {

namespace {

// The table file as found in `path`, open; none when there is none there or it cannot be opened.
std::optional<platform::ByteReader> open_table_file(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return platform::ByteReader::open(*path, repair::TABLE_FILE_SIZE);
}

}  // namespace

std::optional<repair::TableFault> TableFileReader::read(std::span<std::uint8_t> bytes) {
  std::optional<platform::ByteReader> file =
      open_table_file(names_.find_regular(repair::TABLE_FILE_NAME));
  if (!file) {
    if (!directory_) return repair::TableFault::NOT_LOCATED;
    // Held as a string of any length; the separator is added only when missing.
    std::string directory = *directory_;
    if (directory.empty() || directory.back() != '/') directory += '/';
    file =
        open_table_file(platform::find_regular_ignoring_case(directory, repair::TABLE_FILE_NAME));
    if (!file) return repair::TableFault::NOT_FOUND;
  }
  if (file->read(bytes.data(), bytes.size()) != bytes.size()) return repair::TableFault::READ_ERROR;
  return std::nullopt;
}

}  // namespace korvex::decoder
