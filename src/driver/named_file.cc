// A file named for encoding that holds a header of the line format: the header's tag says what
// the file is, its data file name which transfer it belongs to.
#include "driver/named_file.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "mailpath/path_undoer.h"
#include "parts/file_names.h"
#include "parts/header_line.h"
#include "parts/part_kinds.h"
#include "platform/files.h"

namespace korvex::driver {

namespace {

// The bytes looked at: a part's header stands in its first lines, or after the headers of the
// mail it was saved in, and a data file of megabytes is not read twice to find that it has none.
constexpr std::size_t LOOKED_AT_BYTES = 64 * 1024;

std::optional<parts::PartHeader> first_header_of(const std::string& path, std::size_t buffer_size) {
  std::optional<platform::ByteReader> file = platform::ByteReader::open(path, buffer_size);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes(LOOKED_AT_BYTES);
  bytes.resize(file->read(bytes.data(), bytes.size()));
  platform::LineReader reader = platform::LineReader::from_bytes(path, std::move(bytes));
  mailpath::PathUndoer paths;
  paths.open(reader);
  parts::PartHeader header;
  if (!parts::find_header(reader, header)) return std::nullopt;
  return header;
}

}  // namespace

std::optional<NamedTransfer> transfer_of_file(const std::string& path, std::size_t buffer_size) {
  const std::optional<parts::PartHeader> header = first_header_of(path, buffer_size);
  if (!header) return std::nullopt;
  NamedTransfer transfer;
  transfer.data_file = header->file_name;
  transfer.base_name = parts::dos_name(header->file_name).base;
  transfer.part_number = header->part_number;
  if (header->tag == parts::CORRECTION_TAG) {
    transfer.step = NamedStep::DECODE_CORRECTED;
    transfer.letter = parts::CORRECTION_LETTER;
  } else if (header->tag == parts::RECOVERY_TAG) {
    transfer.letter = parts::RECOVERY_LETTER;
  } else if (header->tag == parts::MERGE_TAG) {
    transfer.step = NamedStep::DECODE_MERGE_FILE;
  } else if (header->tag == parts::REQUEST_TAG) {
    transfer.step = NamedStep::ANSWER_REQUEST;
  } else {
    transfer.letter = parts::ENCODED_LETTER;
  }
  return transfer;
}

}  // namespace korvex::driver
