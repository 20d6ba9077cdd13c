// A file named for encoding that holds a header of the line format: the header's tag says what
// the file is, its data file name which transfer it belongs to.
#include "driver/named_file.h"

#include "decoder/part_catalog.h"
#include "mailpath/path_undoer.h"
#include "parts/file_names.h"
#include "parts/header_line.h"
#include "parts/part_kinds.h"

namespace korvex::driver {

std::optional<NamedTransfer> transfer_of_file(const std::string& path, std::size_t buffer_size) {
  mailpath::PathUndoer paths;
  const std::optional<parts::PartHeader> header =
      decoder::first_header_of(path, buffer_size, paths, nullptr);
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
