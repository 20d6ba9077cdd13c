// SHA-256 through OpenSSL's EVP interface (libcrypto): a context made once per file, fed with
// the file's bytes as the encoder or the decoder reads them.
#include "recovery/file_digest.h"

#include <openssl/evp.h>

namespace korvex::recovery {

void Sha256::ContextDeleter::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

void Sha256::start() {
  if (context_ || !ok_) return;
  context_.reset(EVP_MD_CTX_new());
  ok_ = context_ != nullptr && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  start();
  if (!ok_ || bytes.empty()) return;
  ok_ = EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1;
}

FileDigest Sha256::finish() {
  start();
  FileDigest digest{};
  unsigned int length = 0;
  if (ok_) {
    ok_ =
        EVP_DigestFinal_ex(context_.get(), digest.data(), &length) == 1 && length == digest.size();
  }
  return digest;
}

std::optional<FileDigest> sha256(std::span<const std::uint8_t> bytes) {
  Sha256 digest;
  digest.update(bytes);
  const FileDigest value = digest.finish();
  if (!digest.ok()) return std::nullopt;
  return value;
}

}  // namespace korvex::recovery
