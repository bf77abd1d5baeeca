// The lottery: buying a ticket for the next draw, and the current prize pool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::lottery {

inline constexpr std::uint64_t kTicketPrice = 10'000'000'000;  // flames (10 VORL)
inline constexpr std::uint64_t kDrawSpacing = 10;              // blocks

// The next multiple of 10 strictly above `blocks`; nullopt when none fits 64 bits (a height
// only a broken or hostile node reports), rather than wrapping round to a past block.
[[nodiscard]] constexpr std::optional<std::uint64_t> target_block_for(std::uint64_t blocks) {
  const std::uint64_t floor = blocks / kDrawSpacing * kDrawSpacing;
  if (floor > UINT64_MAX - kDrawSpacing) return std::nullopt;
  return floor + kDrawSpacing;
}

struct TicketRequest {
  std::string sender_dilithium_secret_hex;
  std::string sender_dilithium_public_hex;
  std::string sender_kyber_secret_hex;
  std::string sender_kyber_public_hex;
};

// Gathers coins for 10 VORL + 1000 flames like the transfer, builds the ticket output
// ("LOTTERY_RESERVE", 32 random bytes as capsule, the price in decimal, a fresh commitment) and a
// balancing change output when there is change (no rebalancing without change), signs, ring-signs
// with the key images "ticket_" + capsule, then reads "/info" for the target block (the next
// multiple of 10 above "blocks"), POSTs an `HTLCLottery` transaction and, after a 200, appends the
// spent capsules. Returns "🎟️ TICKET VALIDÉ ! Le tirage aura lieu au bloc N.".
// Errors: the exchange's, LedgerError::UnreadableList, LotteryError::BadKyberKey,
// LotteryError::InsufficientFunds ("❌ Fonds insuffisants. Besoin : 10.000001000 VORL"),
// LotteryError::UnreadableInfo, the key errors of ledger/spend.h, TransferError::CipherFailed, the JSON
// writer's. Secrets are wiped.
[[nodiscard]] asio::awaitable<Result<std::string>> buy_lottery_ticket(TicketRequest request);

// GET "/jackpot" read as a bare unsigned 64-bit JSON integer (flames); 0 for any other body; the
// exchange's error text unchanged.
[[nodiscard]] asio::awaitable<Result<std::uint64_t>> get_current_jackpot();

}  // namespace vorl::lottery
