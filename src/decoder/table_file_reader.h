// Where a decoding run finds its table file: "korvex.ovl" (any case of the name) in the current
// directory, else in the table directory; read through the platform's files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "decoder/decode_events.h"
#include "platform/paths.h"
#include "repair/table_file.h"

namespace korvex::decoder {

class TableFileReader final : public repair::TableFileSource {
 public:
  // `names` lists the current directory; `directory` is KOE, or the installation's data
  // directory when KOE is not set (none when neither is known). A failure goes to `events`.
  TableFileReader(platform::DirectoryIndex& names, std::optional<std::string> directory,
                  DecodeEvents& events)
      : names_(names), directory_(std::move(directory)), events_(events) {}

  std::optional<repair::TableFault> read(std::span<std::uint8_t> bytes) override;
  void unusable(repair::TableFault fault) override { events_.table_file_unusable(fault); }

 private:
  platform::DirectoryIndex& names_;
  std::optional<std::string> directory_;
  DecodeEvents& events_;
};

}  // namespace korvex::decoder
