/*
 * Lets the buyer take locked VORL by publishing the swap secret. The secret is checked against the
 * hash before anything is sent, because a claim carries it in the open. spend_vorl_lock then does
 * the spending, and its general errors are reworded for a buyer.
 */
#include "swap/claim_vorlcoin_swap.h"

#include "crypto/blake3.h"
#include "crypto/hex.h"
#include "ledger/commitment.h"
#include "swap/swap_error.h"
#include "swap/vorl_htlc_spend.h"

namespace vorl::swap {

bool secret_opens_hash(std::string_view secret_hex, std::string_view hash) {
  const auto bytes = crypto::hex_decode(secret_hex).value_or(std::vector<std::uint8_t>{});
  return crypto::hex_encode(crypto::blake3(bytes)) == hash;
}

asio::awaitable<Result<std::string>> claim_vorlcoin_swap(std::string secret, std::string hash, std::string vorl_address,
                                                         double amount) {
  if (!secret_opens_hash(secret, hash)) co_return fail(SwapError::FakeSecret);
  HtlcSpend spend{
      ledger::tx_type::HTLCClaim{secret}, "CLAIM_", secret, std::move(hash), std::move(vorl_address), amount};
  auto sent = co_await spend_vorl_lock(std::move(spend));
  if (!sent) {
    // Only these two errors get a claim-specific text; another error passes through both calls
    // unchanged.
    Error e = shown_as(std::move(sent.error()), SwapError::NoLock, SwapError::SellerNotLocked);
    co_return fail(shown_as(std::move(e), SwapError::LockTooSmall, SwapError::ClaimTooSmall));
  }
  co_return "🎉 ATOMIC SWAP RÉUSSI ! Le secret a débloqué les fonds (Frais réseau payés : " +
      std::to_string(ledger::kFee) + " Flames).";
}

}  // namespace vorl::swap
