// SHA-256 through the system's own cryptography (platform/system_sha256.h), for the Windows
// build: a hash made once per file, fed with the file's bytes as they are read.
#include "platform/system_sha256.h"
#include "recovery/file_digest.h"

namespace korvex::recovery {

// The system's hash of the file.
struct Sha256::Engine {
  platform::SystemSha256 hash;
};

Sha256::Sha256() = default;
Sha256::~Sha256() = default;

void Sha256::start() {
  if (engine_ || !ok_) return;
  ok_ = false;
  engine_ = std::make_unique<Engine>();
  ok_ = engine_->hash.ok();
  // The system's provider of SHA-256 is always there: it fails to open its hash only for lack of
  // memory.
  out_of_memory_ = !ok_;
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  start();
  if (!ok_) return;
  engine_->hash.update(bytes);
  ok_ = engine_->hash.ok();
}

FileDigest Sha256::finish() {
  start();
  FileDigest digest{};
  if (ok_) {
    engine_->hash.finish(digest);
    ok_ = engine_->hash.ok();
  }
  return digest;
}

}  // namespace korvex::recovery
