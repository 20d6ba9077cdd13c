// SHA-256 through OpenSSL's EVP interface (libcrypto), loaded at its first use, for the builds
// that have it: a context made once per file, fed with the file's bytes as they are read.
#include <openssl/err.h>
#include <openssl/evp.h>

#include "platform/shared_library.h"
#include "recovery/file_digest.h"

namespace korvex::recovery {

// The functions of the EVP interface that the digest calls, with the types of their declarations.
struct Sha256::Engine {
  platform::SharedLibrary crypto;
  decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
  decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_DigestInit_ex) digest_init = nullptr;
  decltype(&EVP_DigestUpdate) digest_update = nullptr;
  decltype(&EVP_DigestFinal_ex) digest_final = nullptr;
  decltype(&ERR_peek_last_error) last_error = nullptr;
  EVP_MD_CTX* context = nullptr;

  ~Engine() {
    if (context != nullptr) md_ctx_free(context);
  }

  template <class Function>
  bool take(Function& function, const char* name) {
    function = reinterpret_cast<Function>(crypto.symbol(name));
    return function != nullptr;
  }
};

Sha256::Sha256() = default;
Sha256::~Sha256() = default;

void Sha256::start() {
  if (engine_ || !ok_) return;
  ok_ = false;
  platform::SharedLibrary::Failure failure{};
  std::optional<platform::SharedLibrary> crypto =
      platform::SharedLibrary::open(KORVEX_LIBCRYPTO, &failure);
  if (!crypto) {
    out_of_memory_ = failure == platform::SharedLibrary::Failure::NO_MEMORY;
    return;
  }
  engine_ = std::make_unique<Engine>(Engine{*crypto});
  Engine& l = *engine_;
  if (!l.take(l.md_ctx_new, "EVP_MD_CTX_new") || !l.take(l.md_ctx_free, "EVP_MD_CTX_free") ||
      !l.take(l.sha256, "EVP_sha256") || !l.take(l.digest_init, "EVP_DigestInit_ex") ||
      !l.take(l.digest_update, "EVP_DigestUpdate") ||
      !l.take(l.digest_final, "EVP_DigestFinal_ex") ||
      !l.take(l.last_error, "ERR_peek_last_error")) {
    return;
  }
  // A context that cannot be made lacks memory; an initialisation that fails does too when the
  // library says so, or when it could not even record why.
  l.context = l.md_ctx_new();
  if (l.context == nullptr) {
    out_of_memory_ = true;
    return;
  }
  ok_ = l.digest_init(l.context, l.sha256(), nullptr) == 1;
  if (!ok_) {
    const unsigned long error = l.last_error();
    out_of_memory_ = error == 0 || ERR_GET_REASON(error) == ERR_GET_REASON(ERR_R_MALLOC_FAILURE);
  }
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  start();
  if (!ok_ || bytes.empty()) return;
  ok_ = engine_->digest_update(engine_->context, bytes.data(), bytes.size()) == 1;
}

FileDigest Sha256::finish() {
  start();
  FileDigest digest{};
  unsigned int length = 0;
  if (ok_) {
    ok_ = engine_->digest_final(engine_->context, digest.data(), &length) == 1 &&
          length == digest.size();
  }
  return digest;
}

}  // namespace korvex::recovery
