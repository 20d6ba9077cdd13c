// The SHA-256 of the system's own cryptography, where every installation of the system has one:
// Windows' CNG (bcrypt.dll). Built for Windows only; elsewhere the file digest takes libcrypto's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvex::platform {

inline constexpr std::size_t SYSTEM_SHA256_BYTES = 32;

// A SHA-256 computed piece by piece by the system, fed with a file's bytes as they are read.
class SystemSha256 {
 public:
  // Opens the system's algorithm and a hash object of it; ok() says whether it could.
  SystemSha256();
  ~SystemSha256();
  SystemSha256(const SystemSha256&) = delete;
  SystemSha256& operator=(const SystemSha256&) = delete;

  // False when the system could not open, feed or finish the hash; stays false once it is.
  bool ok() const { return ok_; }
  // Adds `bytes`, of any length.
  void update(std::span<const std::uint8_t> bytes);
  // Writes the digest of everything added into `digest`; call once.
  void finish(std::span<std::uint8_t, SYSTEM_SHA256_BYTES> digest);

 private:
  void* algorithm_ = nullptr;  // the algorithm provider
  void* hash_ = nullptr;       // the hash object made from it
  bool ok_ = false;
};

}  // namespace korvex::platform
