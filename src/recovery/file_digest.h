// The SHA-256 of a whole data file, through OpenSSL's EVP interface: what a manifest carries so
// that a restored file can be proven whole, beyond what the line checks catch.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace korvex::recovery {

inline constexpr int DIGEST_BYTES = 32;
using FileDigest = std::array<std::uint8_t, DIGEST_BYTES>;

// A SHA-256 computed piece by piece, as the file is read. OpenSSL is asked for the digest at the
// first piece (its first use in a run costs about 1.5 ms), so that a record made on one thread
// and fed on another does that work on the second.
class Sha256 {
 public:
  // False when OpenSSL could not provide or run the digest (no memory, no provider of it); what
  // finish() returns is then worthless. Stays false once it is.
  bool ok() const { return ok_; }
  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything added; call once.
  FileDigest finish();

 private:
  void start();

  struct ContextDeleter {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
  bool ok_ = true;
};

// The SHA-256 of `bytes`; none when OpenSSL could not compute it.
std::optional<FileDigest> sha256(std::span<const std::uint8_t> bytes);

}  // namespace korvex::recovery
