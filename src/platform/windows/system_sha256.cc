// SHA-256 through Windows' cryptography API (CNG, bcrypt.dll): a hash object made once per file,
// fed with the file's bytes as they are read.
#include "platform/system_sha256.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <limits>

namespace korvex::platform {

namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

SystemSha256::SystemSha256() {
  // The hash object's memory is left to CNG (no buffer handed in: Windows 7 and later).
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ok_ = succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
  algorithm_ = algorithm;
  ok_ = ok_ && succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  hash_ = hash;
}

SystemSha256::~SystemSha256() {
  if (hash_ != nullptr) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash_));
  if (algorithm_ != nullptr) {
    BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(algorithm_), 0);
  }
}

void SystemSha256::update(std::span<const std::uint8_t> bytes) {
  // BCryptHashData takes at most 4 GiB less one byte at a time.
  constexpr std::size_t MOST = std::numeric_limits<ULONG>::max();
  while (ok_ && !bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), MOST);
    ok_ = succeeded(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(hash_),
                                   const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(count), 0));
    bytes = bytes.subspan(count);
  }
}

void SystemSha256::finish(std::span<std::uint8_t, SYSTEM_SHA256_BYTES> digest) {
  if (ok_) {
    ok_ = succeeded(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(hash_), digest.data(),
                                     static_cast<ULONG>(digest.size()), 0));
  }
}

}  // namespace korvex::platform
