// The SHA-256 of a whole data file, through OpenSSL's libcrypto or, on Windows, the system's CNG:
// what a manifest carries so that a restored file can be proven whole, beyond what the line
// checks catch.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace korvex::recovery {

inline constexpr int DIGEST_BYTES = 32;
using FileDigest = std::array<std::uint8_t, DIGEST_BYTES>;

// A SHA-256 computed piece by piece, as the file is read. The library is asked for the digest at
// the first piece. libcrypto is loaded then too: only runs with recovery files need it, and
// loading it with the program would cost every run 1.5 ms and 1.8 MB; its first use costs about
// 1.5 ms more, done on the thread that feeds the digest. CNG is part of the system on Windows.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False when the library could not be loaded or could not provide or run the digest (no
  // memory, no provider of it); what finish() returns is then worthless. Stays false once it is.
  bool ok() const { return ok_; }
  // When not ok(): whether it was for lack of memory (the library could not be mapped, or its
  // context not be made), rather than a library that is not there or lacks the digest.
  bool out_of_memory() const { return out_of_memory_; }
  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything added; call once.
  FileDigest finish();
  // Loads the library and starts the digest now, rather than at the first piece. A run that
  // must not fail to check a digest later starts it before it takes the memory of its file:
  // update() and finish() then allocate nothing and load nothing.
  void start();

 private:
  struct Engine;  // the library, its functions and the digest's state in it

  std::unique_ptr<Engine> engine_;
  bool ok_ = true;
  bool out_of_memory_ = false;
};

// The SHA-256 of `bytes`; none when the library could not compute it.
std::optional<FileDigest> sha256(std::span<const std::uint8_t> bytes);

}  // namespace korvex::recovery
