// The steps shared by the coin transfer and the lottery ticket: gathering coins, the balancing
// change output, the sender's signature, the ring-signed inputs and the submission.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "crypto/wipe.h"
#include "ledger/coin_selection.h"
#include "ledger/lattice_ring.h"
#include "ledger/records.h"
#include "ledger/transfer_error.h"

namespace vorl::ledger {

// A floating-point figure as an unsigned 64-bit count: truncated toward zero; negative, zero or
// NaN gives 0, values at or above 2^64 give 2^64-1.
[[nodiscard]] std::uint64_t saturating_u64(double value);

// VORL → flames: saturating_u64(vorl × 1e9), the product in double precision.
[[nodiscard]] std::uint64_t vorl_to_flames(double vorl);

// a + b, staying at 2^64-1 instead of wrapping.
[[nodiscard]] std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

// The shortest decimal that reads back to `v`, without exponent and without a trailing ".0"
// (1.500001, 20, 0.000001).
[[nodiscard]] std::string shortest_decimal(double v);

// The wallet as the balance opens it (open_vorl_wallet with `kyber_public_hex` as own address:
// the refresh's kept scan, or GET "/all_transactions" through the scan file): its errors in its
// order (the list's unchanged, LedgerError::UnreadableList, "Erreur JSON", when the body is not
// a JSON array; the height's exchange, height_for_maturity; then LedgerError::BadOwnKyberKey
// when `kyber_secret_hex`, decoded leniently, is no key, which each command words), then the
// spent file and the ledger's key images of our coins (mark_ledger_spends with
// `dilithium_secret_hex`), then select_coins for `needed` at that height: exactly the coins the
// balance counts.
// The caller holds coin_selection_mutex() around this and the final append.
[[nodiscard]] asio::awaitable<Result<CoinSelection>> gather_coins(std::uint64_t needed, std::string kyber_secret_hex,
                                                                  std::string kyber_public_hex,
                                                                  std::string_view dilithium_secret_hex);

// S: the sum of component 0 of every coin's t_vector. Fails with TransferError::CoinWithoutCommitment when a
// coin's t_vector is empty.
[[nodiscard]] Result<std::uint64_t> sum_first_components(std::span<const OwnedCoin> coins);

// (a − b − c) mod q in [0, q), for a u64 a and b, c below 2^32.
[[nodiscard]] std::uint32_t balance_mod_q(std::uint64_t a, std::uint64_t b, std::uint64_t c);

// The change output: t_0 = (S − enc(fee) − first_output_t0) mod q, t_1..t_3 fresh uniform values,
// a seed of 32 zero bytes, sealed to `own_public_hex` for `change` flames. Fails with
// TransferError::BadOwnPublicKey when the own key is not a usable Kyber768 public key,
// TransferError::CipherFailed when sealing fails.
[[nodiscard]] Result<TransactionOutput> make_change_output(std::string_view own_public_hex, std::uint64_t change,
                                                           std::uint64_t sum_spent, std::uint32_t first_output_t0);

// The 4032-byte Dilithium3 secret key from strict hex, or TransferError::BadDilithiumKey.
[[nodiscard]] Result<crypto::SecureBytes> decode_dilithium_secret(std::string_view hex);

// One input per coin, in order, each ring-signed over `message` with the same `decoys`.
[[nodiscard]] std::vector<TransactionInput> sign_inputs(std::string_view message, std::span<const OwnedCoin> coins,
                                                        std::span<const std::string> decoys,
                                                        std::string_view own_dilithium_public_hex,
                                                        std::span<const std::uint8_t> secret_key, KeyImageKind kind);

// Signs `tx`, whose outputs are final, as a spend of `coins`: the message is the canonical text
// of the outputs followed by kFee in decimal; `dilithium_signature` gets the sender's signature
// over it and `inputs` one ring-signed input per coin, with decoys fetched from the node. Fails
// with TransferError::BadDilithiumKey, the signer's error or fetch_decoys' error, leaving both unset. The caller awaits this at once
// (every argument is read in place).
[[nodiscard]] asio::awaitable<Status> sign_spend(Transaction& tx, std::span<const OwnedCoin> coins,
                                                 std::string_view dilithium_secret_hex,
                                                 std::string_view dilithium_public_hex, KeyImageKind kind);

// Writes `tx`, POSTs it to "/send_tx", forgets the scans kept for a refresh
// (forget_shared_scans) whatever the answer (a lost answer may hide a transaction the node took)
// and, once the node took it, appends the capsule of every
// coin in `spent` to the spent file (left untouched, not even created, when `spent` is empty). Fails with write_transaction's or the node's error text,
// and then marks nothing spent. The caller holds coin_selection_mutex() and awaits this at once
// (`tx` and `spent` are read in place, not copied).
[[nodiscard]] asio::awaitable<Status> submit_transaction(const Transaction& tx, std::span<const OwnedCoin> spent);

}  // namespace vorl::ledger
