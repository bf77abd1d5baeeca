// The Lightning card's commands. They are a stand-in: no channel, no node, no key, no state;
// they only let the page's Lightning card and dialog work end to end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::btc {

// `get_lightning_balance`: always 0 satoshis. `master_seed_hex` is accepted and not used.
[[nodiscard]] asio::awaitable<Result<std::uint64_t>> get_lightning_balance(std::string master_seed_hex);

// The invoice text for `amount_sats` N: "lnbcrt" + (N / 100000, rounded down) +
// "m1simulateur... (Facture générée pour " + N + " Sats)". Cannot fail.
[[nodiscard]] std::string lightning_invoice_text(std::uint64_t amount_sats);

// `create_lightning_invoice`: lightning_invoice_text(amount_sats). The seed and description are
// accepted and not used.
[[nodiscard]] asio::awaitable<Result<std::string>> create_lightning_invoice(std::string master_seed_hex,
                                                                            std::uint64_t amount_sats,
                                                                            std::string description);

// `pay_lightning_invoice`: waits 2 seconds on the coroutine's executor (a timer: no thread is
// held), then answers "⚡ Paiement Lightning réussi !" whatever the invoice.
[[nodiscard]] asio::awaitable<Result<std::string>> pay_lightning_invoice(std::string master_seed_hex,
                                                                         std::string invoice);

}  // namespace vorl::btc
