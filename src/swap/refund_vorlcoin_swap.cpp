/*
 * Describes the refund of a VORL lock as an `HtlcSpend` and leaves finding the lock, building and
 * sending to `spend_vorl_lock`.
 */
#include "swap/refund_vorlcoin_swap.h"

#include "ledger/commitment.h"
#include "swap/vorl_htlc_spend.h"

namespace vorl::swap {

asio::awaitable<Result<std::string>> refund_vorlcoin_swap(std::string hash, std::string vorl_address, double amount,
                                                          std::string own_kyber_secret_hex) {
  // `hash` is copied because three fields need it; the later arguments are used once and moved.
  HtlcSpend spend{ledger::tx_type::HTLCRefund{hash}, "REFUND_", hash, hash, std::move(vorl_address), amount,
                  std::move(own_kyber_secret_hex)};
  const auto sent = co_await spend_vorl_lock(std::move(spend));
  if (!sent) co_return fail(sent.error());
  co_return "🔙 DEMANDE DE REMBOURSEMENT ENVOYÉE ! (Frais réseau payés : " + std::to_string(ledger::kFee) + " Flames).";
}

}  // namespace vorl::swap
