#include "ledger/owned_output.h"

#include <array>
#include <string>

#include "base/utf8.h"
#include "crypto/aes_gcm.h"
#include "crypto/hex.h"
#include "crypto/wipe.h"

namespace vorl {
namespace {

bool has_prefix_then(std::string_view s, std::string_view prefix, std::string_view rest) {
  return s.size() == prefix.size() + rest.size() && s.starts_with(prefix) && s.substr(prefix.size()) == rest;
}

std::optional<OwnedMatch> open_sealed(const TransactionOutput& out, const mlkem768::ExpandedSecretKey& key,
                                      bool accept_zero) {
  std::array<std::uint8_t, mlkem768::kCiphertextBytes> capsule;
  if (out.kyber_capsule.size() != 2 * capsule.size() || !hex_decode_into(out.kyber_capsule, capsule)) {
    return std::nullopt;
  }
  const auto vault = hex_decode(out.aes_vault);
  if (!vault || vault->size() < kGcmNonceBytes + 1) return std::nullopt;

  auto secret = key.decaps(capsule);
  auto plain = aes256gcm_open(secret, std::span(*vault).first(kGcmNonceBytes),
                              std::span(*vault).subspan(kGcmNonceBytes));
  secure_wipe(secret.data(), secret.size());
  if (!plain) return std::nullopt;

  std::optional<OwnedMatch> result;
  const std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
  const std::size_t bar = text.find('|');
  if (is_valid_utf8(text) && bar != std::string_view::npos && text.find('|', bar + 1) == std::string_view::npos) {
    const auto amount = parse_flames(text.substr(0, bar));
    if (amount && (*amount != 0 || accept_zero)) result = OwnedMatch{*amount, OwnedKind::Sealed};
  }
  secure_wipe(*plain);
  return result;
}

}  // namespace

std::optional<std::uint64_t> parse_flames(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<OwnedMatch> recognise_output(const TransactionOutput& out, const mlkem768::ExpandedSecretKey& key,
                                           std::string_view own_public_hex, bool accept_zero) {
  const std::string_view addr = out.stealth_address;
  if (has_prefix_then(addr, "COINBASE_", own_public_hex) || has_prefix_then(addr, "JACKPOT_", own_public_hex)) {
    const auto amount = parse_flames(out.aes_vault);
    if (!amount || (*amount == 0 && !accept_zero)) return std::nullopt;
    return OwnedMatch{*amount, OwnedKind::Reward};
  }
  if (addr.starts_with("pq_vorl_")) return open_sealed(out, key, accept_zero);
  return std::nullopt;
}

std::optional<std::uint64_t> open_owned_output(const TransactionOutput& out, const mlkem768::ExpandedSecretKey& key,
                                               std::string_view own_public_hex) {
  const auto m = recognise_output(out, key, own_public_hex, false);
  if (!m) return std::nullopt;
  return m->amount;
}

std::optional<std::uint64_t> open_owned_output(const TransactionOutput& out, std::span<const std::uint8_t> secret_key,
                                               std::string_view own_public_hex) {
  const auto key = mlkem768::ExpandedSecretKey::from_secret_key(secret_key);
  if (!key) return std::nullopt;
  return open_owned_output(out, *key, own_public_hex);
}

}  // namespace vorl
