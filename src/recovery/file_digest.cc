// The SHA-256 of a whole buffer, through the digest of the build (file_digest_libcrypto.cc or
// file_digest_system.cc).
#include "recovery/file_digest.h"

namespace korvex::recovery {

std::optional<FileDigest> sha256(std::span<const std::uint8_t> bytes) {
  Sha256 digest;
  digest.update(bytes);
  const FileDigest value = digest.finish();
  if (!digest.ok()) return std::nullopt;
  return value;
}

}  // namespace korvex::recovery
