#include "ledger/owned_output.h"

#include <array>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "crypto/aes_gcm.h"
#include "crypto/hex.h"
#include "crypto/wipe.h"

namespace vorl {
namespace {

bool has_prefix_then(std::string_view s, std::string_view prefix, std::string_view rest) {
  return s.size() == prefix.size() + rest.size() && s.starts_with(prefix) && s.substr(prefix.size()) == rest;
}

// A sealed output whose shape is right, ready for its decapsulation.
struct SealedParts {
  std::array<std::uint8_t, mlkem768::kCiphertextBytes> capsule;
  std::vector<std::uint8_t> vault;  // nonce, then ciphertext and tag
};

bool read_sealed(const TransactionOutput& out, SealedParts* parts) {
  if (out.kyber_capsule.size() != 2 * parts->capsule.size() || !hex_decode_into(out.kyber_capsule, parts->capsule)) {
    return false;
  }
  auto vault = hex_decode(out.aes_vault);
  if (!vault || vault->size() < kGcmNonceBytes + 1) return false;
  parts->vault = std::move(*vault);
  return true;
}

std::optional<OwnedMatch> open_sealed(const SealedParts& parts, std::span<const std::uint8_t, 32> secret,
                                      bool accept_zero) {
  const std::span<const std::uint8_t> vault(parts.vault);
  auto plain = aes256gcm_open(secret, vault.first(kGcmNonceBytes), vault.subspan(kGcmNonceBytes));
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

std::optional<OwnedMatch> open_sealed(const SealedParts& parts, const mlkem768::ExpandedSecretKey& key,
                                      bool accept_zero) {
  auto secret = key.decaps(parts.capsule);
  auto result = open_sealed(parts, secret, accept_zero);
  secure_wipe(secret.data(), secret.size());
  return result;
}

// Rule 1 of recognise_output: nullopt when the address is not a reward address of ours.
std::optional<std::optional<OwnedMatch>> recognise_reward(const TransactionOutput& out,
                                                          std::string_view own_public_hex, bool accept_zero) {
  const std::string_view addr = out.stealth_address;
  if (!has_prefix_then(addr, "COINBASE_", own_public_hex) && !has_prefix_then(addr, "JACKPOT_", own_public_hex)) {
    return std::nullopt;
  }
  const auto amount = parse_flames(out.aes_vault);
  if (!amount || (*amount == 0 && !accept_zero)) return std::optional<OwnedMatch>();
  return std::optional<OwnedMatch>(OwnedMatch{*amount, OwnedKind::Reward});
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
  if (auto reward = recognise_reward(out, own_public_hex, accept_zero)) return *reward;
  SealedParts parts;
  if (!out.stealth_address.starts_with("pq_vorl_") || !read_sealed(out, &parts)) return std::nullopt;
  return open_sealed(parts, key, accept_zero);
}

void recognise_outputs(std::span<const TransactionOutput* const> outputs, const mlkem768::ExpandedSecretKey& key,
                       std::string_view own_public_hex, bool accept_zero,
                       std::span<std::optional<OwnedMatch>> results) {
  std::array<SealedParts, 4> pending;
  std::array<std::size_t, 4> pending_at{};
  std::size_t count = 0;
  const auto open_pending = [&] {
    if (count == 1) {
      results[pending_at[0]] = open_sealed(pending[0], key, accept_zero);
    } else if (count > 1) {
      // Unused lanes repeat the first capsule: four at once cost little more than two.
      const auto lane = [&](std::size_t n) -> const auto& { return pending[n < count ? n : 0].capsule; };
      const std::array<std::span<const std::uint8_t, mlkem768::kCiphertextBytes>, 4> capsules{lane(0), lane(1), lane(2),
                                                                                               lane(3)};
      std::array<std::array<std::uint8_t, mlkem768::kSharedSecretBytes>, 4> secrets;
      key.decaps4(capsules, secrets);
      for (std::size_t n = 0; n < count; ++n) results[pending_at[n]] = open_sealed(pending[n], secrets[n], accept_zero);
      secure_wipe(secrets.data(), sizeof secrets);
    }
    count = 0;
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const TransactionOutput& out = *outputs[i];
    results[i].reset();
    if (auto reward = recognise_reward(out, own_public_hex, accept_zero)) {
      results[i] = *reward;
    } else if (out.stealth_address.starts_with("pq_vorl_") && read_sealed(out, &pending[count])) {
      pending_at[count++] = i;
      if (count == pending.size()) open_pending();
    }
  }
  open_pending();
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
