// Taking the manifest lines of recovery files: the parameters and the digest, each only in the
// exact form the encoder writes it.
#include "decoder/received_manifest.h"

#include <algorithm>
#include <string_view>

#include "codec/line_codec.h"
#include "codec/line_format.h"

namespace korvex::decoder {

bool take_manifest_line(ReceivedManifest& manifest, std::uint8_t* line, std::string_view file) {
  const std::uint16_t sequence = codec::decode_line(codec::LineMode::TEXT, line);
  if (sequence != recovery::PARAMETERS_SEQUENCE && sequence != recovery::DIGEST_SEQUENCE) {
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(line + codec::PAYLOAD_COLUMN),
                              codec::PAYLOAD_BYTES);
  if (sequence == recovery::PARAMETERS_SEQUENCE) {
    const auto parameters = recovery::parse_parameters_text(text, manifest.file_size);
    if (!parameters) return false;
    if (manifest.parameters && *manifest.parameters != *parameters) {
      manifest.parameters_differ = true;
    }
    manifest.parameters = parameters;
    return true;
  }
  const auto digest = recovery::parse_digest_text(text);
  if (!digest) return false;
  std::vector<recovery::FileDigest>& digests = manifest.digests;
  if (std::find(digests.begin(), digests.end(), *digest) == digests.end() &&
      digests.size() < ReceivedManifest::MAX_DIGESTS) {
    digests.push_back(*digest);
    manifest.digest_files.emplace_back(file);
  }
  return true;
}

}  // namespace korvex::decoder
