#include "ledger/owned_output.h"

#include <array>
#include <string>
#include <vector>

#include "base/check.h"
#include "base/utf8.h"
#include "crypto/aes_gcm.h"
#include "crypto/ct.h"
#include "crypto/hex.h"
#include "crypto/wipe.h"

namespace vorl::ledger {
namespace {

bool has_prefix_then(std::string_view s, std::string_view prefix, std::string_view rest) {
  return s.size() == prefix.size() + rest.size() && s.starts_with(prefix) && s.substr(prefix.size()) == rest;
}

// The vault of a sealed output opened with its capsule's shared secret (rule 2 after the
// decapsulation).
std::optional<OwnedMatch> open_vault(const OutputText& out, std::span<const std::uint8_t, 32> secret,
                                     bool accept_zero) {
  const auto vault = crypto::hex_decode(out.aes_vault);
  if (!vault || vault->size() < crypto::kGcmNonceBytes + 1) return std::nullopt;
  const std::span<const std::uint8_t> sealed(*vault);
  auto plain =
      crypto::aes256gcm_open(secret, sealed.first(crypto::kGcmNonceBytes), sealed.subspan(crypto::kGcmNonceBytes));
  if (!plain) return std::nullopt;

  std::optional<OwnedMatch> result;
  const std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
  const std::size_t bar = text.find('|');
  if (is_valid_utf8(text) && bar != std::string_view::npos && text.find('|', bar + 1) == std::string_view::npos) {
    const auto amount = parse_flames(text.substr(0, bar));
    if (amount && (*amount != 0 || accept_zero)) result = OwnedMatch{*amount, OwnedKind::Sealed};
  }
  crypto::secure_wipe(*plain);
  return result;
}

// Rule 1 of recognise_output: nullopt when the address is not a reward address of ours.
std::optional<std::optional<OwnedMatch>> recognise_reward(const OutputText& out, std::string_view own_public_hex,
                                                          bool accept_zero) {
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
  std::optional<OwnedMatch> result;
  const OutputText one[1] = {text_of(out)};
  recognise_outputs(one, key, own_public_hex, accept_zero, std::span(&result, 1));
  return result;
}

void recognise_outputs(std::span<const OutputText> outputs, const mlkem768::ExpandedSecretKey& key,
                       std::string_view own_public_hex, bool accept_zero,
                       std::span<std::optional<OwnedMatch>> results) {
  VORL_ASSERT(results.size() == outputs.size());
  // Capsules are decapsulated four at a time, and only those that pass the re-encryption check
  // (made for this key) go on to the vault: on a chain of other people's coins that skips the
  // implicit-rejection hash and an AES-GCM opening per output, about a fifth of the work.
  std::array<std::array<std::uint8_t, mlkem768::kCiphertextBytes>, 4> capsules;
  std::array<std::size_t, 4> pending_at{};
  std::size_t count = 0;
  const auto open_pending = [&] {
    if (count == 0) return;
    std::array<std::span<const std::uint8_t, mlkem768::kCiphertextBytes>, 4> spans{capsules[0], capsules[1],
                                                                                   capsules[2], capsules[3]};
    std::array<std::array<std::uint8_t, mlkem768::kSharedSecretBytes>, 4> secrets;
    unsigned found = key.trial_decaps(std::span(spans).first(count), secrets);
    // Which outputs are ours is what this function reports; a capsule failing the check would
    // open no vault either (its rejection secret is unknown to anyone without our key).
    crypto::ct_declassify(found);
    for (std::size_t n = 0; n < count; ++n)
      if ((found >> n & 1u) != 0) results[pending_at[n]] = open_vault(outputs[pending_at[n]], secrets[n], accept_zero);
    crypto::secure_wipe(secrets.data(), sizeof secrets);
    count = 0;
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputText& out = outputs[i];
    results[i].reset();
    if (auto reward = recognise_reward(out, own_public_hex, accept_zero)) {
      results[i] = *reward;
    } else if (out.stealth_address.starts_with("pq_vorl_") &&
               crypto::hex_decode_into(out.kyber_capsule, capsules[count])) {
      pending_at[count++] = i;
      if (count == capsules.size()) open_pending();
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

}  // namespace vorl::ledger
