/*
 * Sends coins to a recipient, or locks them under a hash and a timeout, by running the shared
 * spend steps in a fixed order. Coins chosen by gather_coins fund the outputs, sign_spend turns
 * them into inputs, and submit_transaction posts the result and records them. Outputs must be
 * final before signing, because their text is what gets signed.
 */
#include "ledger/send_vorlcoin.h"

#include "crypto/wipe.h"
#include "ledger/commitment.h"
#include "ledger/ledger_error.h"
#include "ledger/spend.h"
#include "ledger/spent_file.h"
#include "ledger/stealth.h"
#include "ledger/transfer_error.h"

namespace vorl::ledger {

asio::awaitable<Result<std::string>> send_vorlcoin(SendRequest req) {
  // The request is held by value, so its strings outlive every suspension, and these guards wipe
  // both secrets on early error returns too.
  crypto::WipeOnExit wipe_dilithium(req.sender_dilithium_secret_hex);
  crypto::WipeOnExit wipe_kyber(req.sender_kyber_secret_hex);

  const std::uint64_t amount = vorl_to_flames(req.amount);
  // 1.5 VORL becomes 1,500,000,000 flames and, with the fee of 1000, needs 1,500,001,000.
  // Saturating keeps a huge amount from wrapping to a small sum that the coins would cover.
  const std::uint64_t needed = saturating_add(amount, kFee);

  auto guard = co_await coin_selection_mutex().lock();
  auto gathered = co_await gather_coins(needed, req.sender_kyber_secret_hex, req.sender_kyber_public_hex,
                                        req.sender_dilithium_secret_hex);
  if (!gathered)
    co_return fail(shown_as(std::move(gathered.error()), LedgerError::BadOwnKyberKey, TransferError::CorruptKyberKey));
  const CoinSelection& sel = *gathered;
  if (sel.total < needed) {
    co_return fail(TransferError::InsufficientFunds, shortest_decimal(static_cast<double>(needed) / 1e9),
                   shortest_decimal(static_cast<double>(sel.total) / 1e9));
  }
  // Cannot wrap, since the check above leaves total at or above needed.
  const std::uint64_t change = sel.total - needed;

  Transaction tx;
  auto recipient = make_stealth_output(req.recipient_kyber_hex, amount, commit(amount, random_blinding()));
  if (!recipient) co_return fail(std::move(recipient.error()));
  tx.outputs.push_back(std::move(*recipient));

  const auto sum = sum_first_components(sel.coins);
  if (!sum) co_return fail(sum.error());
  // Refers into tx.outputs, so it must not be used after the push_back below, which may move the
  // outputs.
  auto& first_t = tx.outputs[0].lattice_commitment.t_vector;
  if (change > 0) {
    auto change_out = make_change_output(req.sender_kyber_public_hex, change, *sum, first_t[0]);
    if (!change_out) co_return fail(std::move(change_out.error()));
    tx.outputs.push_back(std::move(*change_out));
  } else {
    // Without a change output the recipient's own component 0 has to absorb the balance: it
    // becomes S − enc(fee) mod q, replacing the value commit gave it.
    first_t[0] = balance_mod_q(*sum, enc(kFee), 0);
  }

  const auto signed_ = co_await sign_spend(tx, sel.coins, req.sender_dilithium_secret_hex,
                                           req.sender_dilithium_public_hex, KeyImageKind::Hashed);
  if (!signed_) co_return fail(signed_.error());

  const bool lock = req.htlc_hash_hex.has_value() && req.htlc_timeout.has_value();
  if (lock) tx.tx_type = tx_type::HTLCLock{*req.htlc_hash_hex, *req.htlc_timeout};
  else tx.tx_type = tx_type::Standard{};
  // Must be the same kFee that sign_spend put in the signed message.
  tx.fee = kFee;

  const auto submitted = co_await submit_transaction(tx, sel.coins);
  if (!submitted) co_return fail(submitted.error());
  guard.release();

  if (lock) co_return std::string("🔒 CONTRAT HTLC DÉPLOYÉ ! Les fonds sont verrouillés sur le réseau Vorlcoin.");
  co_return "☢️ TX ZKP ENVOYÉE !\nInputs : " + std::to_string(sel.coins.size()) +
      "\nOutputs : " + std::to_string(tx.outputs.size());
}

}  // namespace vorl::ledger
