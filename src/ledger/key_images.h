// The key images by which the wallet's own spends of a coin show on the ledger. The wallet knows
// them for every coin it owns, so a coin spent where the spent file does not say so (an answer
// of "/send_tx" lost after the node took it, another device holding the same keys) is still
// known spent.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorl::ledger {

// A transfer's key image: the lower-case hex of BLAKE3(hex of the 4032-byte Dilithium3 secret
// key in lower case || capsule).
[[nodiscard]] std::string transfer_key_image(std::span<const std::uint8_t> dilithium_secret_key,
                                             std::string_view capsule);

// A lottery ticket's key image: "ticket_" + capsule.
[[nodiscard]] std::string ticket_key_image(std::string_view capsule);

// The key image of an HTLC claim or refund: the lower-case hex of BLAKE3(prefix + middle + "_" +
// capsule), with "CLAIM_" and the secret text, or "REFUND_" and the hash text.
[[nodiscard]] std::string htlc_spend_key_image(std::string_view prefix, std::string_view middle,
                                               std::string_view capsule);

}  // namespace vorl::ledger
