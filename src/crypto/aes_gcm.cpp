/*
 * Seals and opens byte strings with AES-256-GCM through OpenSSL's EVP interface. Both functions
 * check the sizes, set up a context of their own, run the data through it and finish with the tag:
 * sealing appends it, opening splits it off and verifies it. The only state shared between calls
 * is the cipher object, which is fetched once.
 */
#include "crypto/aes_gcm.h"

#include <openssl/evp.h>

#include <memory>

#include "crypto/wipe.h"

namespace vorl::crypto {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Fetched once: OpenSSL 3 otherwise looks the algorithm up on every init, behind a global
// lock, which dominated (and serialised) the ledger scan's trial decryptions.
const EVP_CIPHER* aes_256_gcm() {
  // A function-local static is initialised once even when several threads arrive together. The
  // fetched cipher is kept for the life of the process; if the fetch fails, the built-in one is
  // used.
  static const EVP_CIPHER* cipher = [] {
    const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return fetched != nullptr ? fetched : EVP_aes_256_gcm();
  }();
  return cipher;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> aes256gcm_seal(std::span<const std::uint8_t> key,
                                                        std::span<const std::uint8_t> nonce,
                                                        std::span<const std::uint8_t> plaintext) {
  if (key.size() != kAesKeyBytes || nonce.size() != kGcmNonceBytes) return std::nullopt;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // The cipher is chosen first without key or nonce, because the nonce length has to be set before
  // the nonce itself is loaded.
  if (EVP_EncryptInit_ex(ctx.get(), aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
    return std::nullopt;
  std::vector<std::uint8_t> out(plaintext.size() + kGcmTagBytes);
  int len = 0, total = 0;
  if (!plaintext.empty()) {
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(), static_cast<int>(plaintext.size())) != 1)
      return std::nullopt;
    total = len;
  }
  // GCM adds no bytes here, but this call completes the tag, so it must come before the tag is
  // read. A 20-byte plaintext gives 20 bytes of ciphertext and 36 in all.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &len) != 1) return std::nullopt;
  total += len;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, out.data() + total) != 1) return std::nullopt;
  out.resize(total + kGcmTagBytes);
  return out;
}

std::optional<std::vector<std::uint8_t>> aes256gcm_open(std::span<const std::uint8_t> key,
                                                        std::span<const std::uint8_t> nonce,
                                                        std::span<const std::uint8_t> sealed) {
  if (key.size() != kAesKeyBytes || nonce.size() != kGcmNonceBytes || sealed.size() < kGcmTagBytes) return std::nullopt;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  if (EVP_DecryptInit_ex(ctx.get(), aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
    return std::nullopt;
  const std::size_t n = sealed.size() - kGcmTagBytes;
  std::vector<std::uint8_t> out(n);
  int len = 0, total = 0;
  if (n > 0) {
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data(), static_cast<int>(n)) != 1) {
      // What has been decrypted so far is not yet authenticated, so it is wiped rather than left
      // in freed memory.
      secure_wipe(out);
      return std::nullopt;
    }
    total = len;
  }
  std::uint8_t tag[kGcmTagBytes];
  // Copied because the ctrl call takes a non-const pointer.
  std::copy(sealed.begin() + n, sealed.end(), tag);
  // The expected tag must be set before the final call, which does the comparison; until that
  // succeeds, `out` must not reach the caller.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + total, &len) != 1) {
    secure_wipe(out);
    return std::nullopt;
  }
  return out;
}

}  // namespace vorl::crypto
