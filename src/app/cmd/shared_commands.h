// What commands that take the same arguments share: their argument lists, the reading of them
// into a request, and one handler for commands that differ only in the function they call.
// A handler is a lambda without captures, its function a template argument: a coroutine's
// lambda must not keep state the call could outlive.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "app/cmd/command_kit.h"
#include "swap/swap_contract_spend.h"

namespace vorl::app::cmd {

// The lists in order, as one declaration.
[[nodiscard]] std::vector<ArgSpec> joined_args(std::initializer_list<std::span<const ArgSpec>> lists);

// The sender's four keys, with which the transfer (send_vorlcoin) and the lottery ticket
// (buy_lottery_ticket) sign and pay.
inline constexpr ArgSpec kSenderKeyArgs[] = {
    {"senderDilithiumSecretHex", String},
    {"senderDilithiumPublicHex", String},
    {"senderKyberSecretHex", String},
    {"senderKyberPublicHex", String},
};

// Copies the four keys of kSenderKeyArgs into a request's members of the same names.
template <class Request>
void read_sender_keys(const Args& a, Request& r) {
  r.sender_dilithium_secret_hex = a.str("senderDilithiumSecretHex");
  r.sender_dilithium_public_hex = a.str("senderDilithiumPublicHex");
  r.sender_kyber_secret_hex = a.str("senderKyberSecretHex");
  r.sender_kyber_public_hex = a.str("senderKyberPublicHex");
}

// Both spends of a swap's Bitcoin contract (claim_btc_swap, refund_btc_swap): the same five
// texts, read into the same request.
inline constexpr ArgSpec kContractSpendArgs[] = {
    {"masterSeedHex", String},  {"htlcAddress", String},     {"secretHex", String},
    {"buyerPubkeyHex", String}, {"sellerPubkeyHex", String},
};

template <asio::awaitable<Result<std::string>> (*Spend)(swap::SwapSpendRequest)>
[[nodiscard]] Command contract_spend_cmd(std::string name) {
  return task_cmd(std::move(name), {std::begin(kContractSpendArgs), std::end(kContractSpendArgs)},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    swap::SwapSpendRequest r{a.str("masterSeedHex"), a.str("htlcAddress"), a.str("secretHex"),
                                             a.str("buyerPubkeyHex"), a.str("sellerPubkeyHex")};
                    co_return answer(co_await Spend(std::move(r)));
                  });
}

// Both Bitcoin payments (send_btc_direct, send_btc_to_htlc): the seed, the address under the
// command's own name, and the amount in BTC.
using BtcPayment = asio::awaitable<Result<std::string>> (*)(std::string, std::string, double);

// An argument's name as a template argument.
template <std::size_t N>
struct ArgKey {
  char text[N];
  constexpr ArgKey(const char (&s)[N]) {  // NOLINT: implicit, from the literal
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <BtcPayment Pay, ArgKey AddressKey>
[[nodiscard]] Command btc_payment_cmd(std::string name) {
  return task_cmd(std::move(name), {{"masterSeedHex", String}, {AddressKey.text, String}, {"amountBtc", Number}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    co_return answer(co_await Pay(a.str("masterSeedHex"), a.str(AddressKey.text), a.num("amountBtc")));
                  });
}

}  // namespace vorl::app::cmd
