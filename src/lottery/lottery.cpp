/*
 * Buys a lottery ticket with the wallet's coins and reads the current jackpot. A purchase follows
 * the same path as a coin transfer: coins are gathered under the selection lock, the ticket output
 * and any change are built, signed and submitted. Between signing and submission it asks the node
 * for its height, from which the draw's block is derived.
 */
#include "lottery/lottery.h"

#include <cstdio>

#include "base/json_reader.h"
#include "crypto/hex.h"
#include "crypto/random.h"
#include "crypto/wipe.h"
#include "ledger/commitment.h"
#include "ledger/ledger_error.h"
#include "ledger/spend.h"
#include "ledger/spent_file.h"
#include "lottery/lottery_error.h"
#include "node/tor_fetch.h"

namespace vorl::lottery {
namespace {

std::optional<std::uint64_t> bare_u64(const std::string& body) {
  const auto v = json_reader::parse(body);
  // Takes a bare non-negative integer such as 12; −1, 1.5, a quoted "12" or an object give
  // nullopt.
  if (!v || !v->is_number_unsigned()) return std::nullopt;
  return v->get<std::uint64_t>();
}

}  // namespace

asio::awaitable<Result<std::string>> buy_lottery_ticket(TicketRequest req) {
  crypto::WipeOnExit wipe_dilithium(req.sender_dilithium_secret_hex);
  crypto::WipeOnExit wipe_kyber(req.sender_kyber_secret_hex);
  const std::uint64_t needed = kTicketPrice + ledger::kFee;

  auto guard = co_await ledger::coin_selection_mutex().lock();
  auto gathered = co_await ledger::gather_coins(needed, req.sender_kyber_secret_hex, req.sender_kyber_public_hex,
                                                req.sender_dilithium_secret_hex);
  if (!gathered)
    co_return fail(
        shown_as(std::move(gathered.error()), ledger::LedgerError::BadOwnKyberKey, LotteryError::BadKyberKey));
  const ledger::CoinSelection& sel = *gathered;
  if (sel.total < needed) {
    char amount[64];
    // Nine decimals show the amount down to a single flame.
    std::snprintf(amount, sizeof amount, "%.9f", static_cast<double>(needed) / 1e9);
    co_return fail(LotteryError::InsufficientFunds, amount);
  }
  const std::uint64_t change = sel.total - needed;

  ledger::Transaction tx;
  ledger::TransactionOutput ticket;
  // This output is not sealed to any key: a fixed marker stands as the address, 32 random bytes
  // (64 hex digits) fill the capsule, and the price is written in clear where a sealed output has
  // its vault.
  ticket.stealth_address = "LOTTERY_RESERVE";
  ticket.kyber_capsule = crypto::hex_encode(crypto::random_vector(32));
  ticket.aes_vault = std::to_string(kTicketPrice);
  ticket.lattice_commitment = ledger::commit(kTicketPrice, ledger::random_blinding());
  tx.outputs.push_back(std::move(ticket));

  if (change > 0) {
    const auto sum = ledger::sum_first_components(sel.coins);
    if (!sum) co_return fail(sum.error());
    // Copied by value, because adding the change output may move the outputs in memory.
    const std::uint32_t ticket_t0 = tx.outputs[0].lattice_commitment.t_vector[0];
    auto change_out = ledger::make_change_output(req.sender_kyber_public_hex, change, *sum, ticket_t0);
    if (!change_out) co_return fail(std::move(change_out.error()));
    tx.outputs.push_back(std::move(*change_out));
  }

  const auto signed_ = co_await ledger::sign_spend(tx, sel.coins, req.sender_dilithium_secret_hex,
                                                   req.sender_dilithium_public_hex, ledger::KeyImageKind::Ticket);
  if (!signed_) co_return fail(signed_.error());

  // Asked while the lock is still held. A failure from here to the submission returns with nothing
  // sent and no coin recorded as spent.
  const auto info = co_await node::tor_fetch("GET", "/info");
  if (!info) co_return fail(info.error());
  const auto parsed = json_reader::parse(*info);
  if (!parsed) co_return fail(LotteryError::UnreadableInfo);
  // An object without an unsigned "blocks", or JSON that is no object, counts as height 0.
  // UnreadableInfo is left for a body that does not parse or a height for which target_block_for
  // gives nothing.
  std::uint64_t blocks = 0;
  if (parsed->is_object()) {
    const auto it = parsed->find("blocks");
    if (it != parsed->end() && it->is_number_unsigned()) blocks = it->get<std::uint64_t>();
  }
  const auto target_block = target_block_for(blocks);
  if (!target_block) co_return fail(LotteryError::UnreadableInfo);
  const std::uint64_t target = *target_block;

  tx.tx_type = ledger::tx_type::HTLCLottery{target, req.sender_kyber_public_hex};
  tx.fee = ledger::kFee;
  const auto submitted = co_await ledger::submit_transaction(tx, sel.coins);
  if (!submitted) co_return fail(submitted.error());
  // By now submit_transaction has appended the spent capsules, so the next command can scan.
  guard.release();
  co_return "🎟️ TICKET VALIDÉ ! Le tirage aura lieu au bloc " + std::to_string(target) + ".";
}

asio::awaitable<Result<std::uint64_t>> get_current_jackpot() {
  const auto body = co_await node::tor_fetch("GET", "/jackpot");
  if (!body) co_return fail(body.error());
  // A failed exchange is an error, but an answer that is not a bare unsigned integer reads as a
  // jackpot of 0.
  co_return bare_u64(*body).value_or(0);
}

}  // namespace vorl::lottery
