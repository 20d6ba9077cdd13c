// SHA-256 through Windows' cryptography API (CNG, bcrypt.dll), for the Windows build: a hash
// object made once per file, fed with the file's bytes as they are read.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <limits>

#include "recovery/file_digest.h"

namespace korvex::recovery {

namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

// The algorithm provider and the hash object made from it, both closed with the record.
struct Sha256::Engine {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;

  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() = default;
Sha256::~Sha256() = default;

void Sha256::start() {
  if (engine_ || !ok_) return;
  ok_ = false;
  engine_ = std::make_unique<Engine>();
  Engine& e = *engine_;
  // The hash object's memory is left to CNG (no buffer handed in: Windows 7 and later).
  ok_ = succeeded(BCryptOpenAlgorithmProvider(&e.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
        succeeded(BCryptCreateHash(e.algorithm, &e.hash, nullptr, 0, nullptr, 0, 0));
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  start();
  // BCryptHashData takes at most 4 GiB less one byte at a time.
  constexpr std::size_t MOST = std::numeric_limits<ULONG>::max();
  while (ok_ && !bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), MOST);
    ok_ = succeeded(BCryptHashData(engine_->hash, const_cast<PUCHAR>(bytes.data()),
                                   static_cast<ULONG>(count), 0));
    bytes = bytes.subspan(count);
  }
}

FileDigest Sha256::finish() {
  start();
  FileDigest digest{};
  if (ok_) {
    ok_ = succeeded(BCryptFinishHash(engine_->hash, digest.data(), ULONG{DIGEST_BYTES}, 0));
  }
  return digest;
}

}  // namespace korvex::recovery
