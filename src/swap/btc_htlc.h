// The Bitcoin side of a swap: a P2WSH contract that the VORL seller spends by revealing the
// swap secret (SHA-256 hash lock) or the buyer after a relative time lock (CSV), and the
// seller's claim transaction.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bitcoin/keys.h"
#include "bitcoin/transaction.h"
#include "bitcoin/wallet_key.h"
#include "crypto/sha2.h"
#include "crypto/wipe.h"

namespace vorl::swap {

// The relative lock (blocks) of every contract the page creates and the claim rebuilds.
inline constexpr std::uint32_t kSwapLockTime = 144;

// The witness script: OP_IF OP_SHA256 <secret_hash> OP_EQUALVERIFY <seller> OP_ELSE <locktime>
// OP_CHECKSEQUENCEVERIFY OP_DROP <buyer> OP_ENDIF OP_CHECKSIG. Keys are pushed in the form they
// were parsed in (33 or 65 bytes); the lock time as a minimal script number.
[[nodiscard]] std::vector<std::uint8_t> htlc_script(const bitcoin::PublicKey& buyer, const bitcoin::PublicKey& seller,
                                                    const crypto::Hash256& secret_hash, std::uint32_t locktime);

// A contract rebuilt from the texts the page passes.
struct HtlcContract {
  std::vector<std::uint8_t> script;
  std::string address;        // P2WSH testnet address of `script` ("tb1q...", 62 characters)
  bitcoin::PublicKey seller;  // where a claim pays to
  bitcoin::PublicKey buyer;   // who may refund after the lock
  crypto::SecureBytes secret;         // the preimage; wiped on destruction
};

// Reads the buyer key, the seller key and the secret (hexadecimal, either case, any even length
// including zero) in that order and builds the contract. Fails with "Clé Alice invalide",
// "Clé Bob invalide" or "Secret invalide", the first that applies.
[[nodiscard]] Result<HtlcContract> htlc_contract_from_hex(std::string_view buyer_pubkey_hex,
                                                          std::string_view seller_pubkey_hex,
                                                          std::string_view secret_hex, std::uint32_t locktime);

// `create_btc_htlc`: the contract's address, or the error text of htlc_contract_from_hex.
[[nodiscard]] Result<std::string> create_btc_htlc(std::string_view buyer_pubkey_hex, std::string_view seller_pubkey_hex,
                                                  std::string_view secret_hex, std::uint32_t locktime);

// One contract output a claim or a refund spends.
struct HtlcCoin {
  bitcoin::OutPoint outpoint;
  std::uint64_t value = 0;  // satoshis
};

// Builds and signs the seller's claim of every coin in `coins` in one transaction (anyone can
// pay the contract's address, so a claim of one output could be a stranger's dust): version 2,
// lock time 0, one input per coin in the given order (empty script, sequence final), one output
// to the seller's P2WPKH address carrying the total less a fee of exactly `fee_rate` sat/vB of
// the signed transaction's virtual size; each witness [signature+SIGHASH_ALL, secret, 0x01,
// script], the BIP-143 hash with the script as script code and the coin's value. The signing
// key is the wallet key at m/84'/1'/0'/0/0 of `master_seed`.
// Fails with "Clé Bob invalide" (an uncompressed seller key), the key derivation's text,
// "Montant trop faible pour payer les frais !" when the total does not cover the fee and leave
// an output above the dust threshold, "Réponse Esplora invalide" when the values overflow,
// "Échec signature" when the fee and the size never agree.
[[nodiscard]] Result<bitcoin::Transaction> build_htlc_claim_all(std::span<const std::uint8_t> master_seed,
                                                                const HtlcContract& contract,
                                                                const std::vector<HtlcCoin>& coins,
                                                                std::uint64_t fee_rate);

// Fails with "Ce portefeuille n'est pas l'acheteur de ce swap." unless `key` is the contract's
// buyer key (compared in compressed form).
[[nodiscard]] Status check_refund_key(const bitcoin::WalletKey& key, const HtlcContract& contract);

// Builds and signs the buyer's refund of `coins` (every one through the time-lock branch):
// version 2, lock time 0, one input per coin in the given order (empty script, sequence 144:
// a BIP-68 relative lock of 144 blocks, which the script's CSV demands), one output to the
// P2WPKH address of `key` carrying the coins' total less a fee of exactly `fee_rate` sat/vB of
// the signed transaction's virtual size; each witness [signature+SIGHASH_ALL, empty (the false
// branch), script], the BIP-143 hash with the script as script code and the coin's value.
// Fails with check_refund_key's text, "Montant trop faible pour payer les frais !" when the total does not
// cover the fee and leave an output above the dust threshold, "Réponse Esplora invalide" when
// the values overflow, "Échec signature" when the fee and the size never agree.
[[nodiscard]] Result<bitcoin::Transaction> build_htlc_refund(const bitcoin::WalletKey& key,
                                                             const HtlcContract& contract,
                                                             const std::vector<HtlcCoin>& coins,
                                                             std::uint64_t fee_rate);

}  // namespace vorl::swap
