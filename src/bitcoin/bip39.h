// BIP-39 recovery phrases in the French word list: entropy <-> phrase, and phrase -> seed.
// Phrases are secrets: every buffer here that held one is wiped before it is released.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "crypto/wipe.h"

namespace vorl::bitcoin {

// A checked phrase: its words from the list joined by single U+0020 spaces (NFKD, as the list
// writes them), and the entropy it encodes. Both are wiped on destruction.
struct Mnemonic {
  std::string phrase;
  crypto::SecureBytes entropy;

  Mnemonic() = default;
  Mnemonic(const Mnemonic&) = default;
  Mnemonic(Mnemonic&&) = default;
  Mnemonic& operator=(const Mnemonic&) = default;
  Mnemonic& operator=(Mnemonic&&) = default;
  ~Mnemonic() { crypto::secure_wipe(phrase); }
};

// Encodes `entropy` (16, 20, 24, 28 or 32 bytes) as a French phrase: the entropy bits and the
// first len*8/32 bits of its SHA-256, in 11-bit word indices. Fails with BitcoinError::BadEntropy
// for any other length.
[[nodiscard]] Result<Mnemonic> mnemonic_from_entropy(std::span<const std::uint8_t> entropy);

// Reads a phrase as a user may type it: normalised to Unicode NFKD, words separated by any run
// of white space (leading and trailing white space ignored), 12, 15, 18, 21 or 24 words of the
// French list, valid checksum. Fails with BitcoinError::BadPhrase otherwise (including a phrase of
// the English list, text that is not UTF-8 and nothing but white space).
[[nodiscard]] Result<Mnemonic> parse_mnemonic(std::string_view text);

// The 64-byte BIP-39 seed: PBKDF2-HMAC-SHA-512 of the NFKD phrase with the salt "mnemonic" +
// `passphrase` (already NFKD), 2048 iterations. `phrase` must be a phrase as returned above
// (a checked build stops on any other text: another spelling of the same words would give
// another seed). Fails only if the underlying library fails (BitcoinError::Pbkdf2Failed).
[[nodiscard]] Result<crypto::SecureBytes> mnemonic_to_seed(std::string_view phrase, std::string_view passphrase = {});

}  // namespace vorl::bitcoin
