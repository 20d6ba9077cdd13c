// The manifest lines that the recovery files of a run carried, and the taking of one: the code's
// parameters and the digests of the data file, read among the recovery lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/file_digest.h"
#include "recovery/manifest.h"

namespace korvex::decoder {

// Each manifest line is taken only when its text is one that an encode of the data file writes.
struct ReceivedManifest {
  // Recovery files of encodings of several files of one name, date and size carry as many
  // digests; a run keeps this many at most.
  static constexpr std::size_t MAX_DIGESTS = 16;

  std::int64_t file_size = 0;  // the data file's, which the parameters must fit
  std::optional<recovery::CodeParameters> parameters;
  bool parameters_differ = false;             // two files carried different parameters
  std::vector<recovery::FileDigest> digests;  // every different one received
  std::vector<std::string> digest_files;      // for each, the file it came from first

  bool complete() const { return parameters && !digests.empty(); }
};

// Takes `line` (a usable line, not decoded yet) into `manifest` when it is a text line with the
// sequence value of the parameters or the digest and exactly the text the encoder writes. Any
// other line (a damaged manifest line too) is left to be read as a recovery line: decoding it as
// a text line wrote nothing. `file` names the file the line was read from.
bool take_manifest_line(ReceivedManifest& manifest, std::uint8_t* line, std::string_view file);

}  // namespace korvex::decoder
