// The sender's Dilithium3 signature over a transfer: outputs and fee.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vorl::ledger {

// The transfer message M: the canonical text of the final outputs followed by the fee in decimal.
// (Built by the callers from ledger/canonical_text.h.)

// Returns the lower-case hex of the Dilithium3 signed message of `message`: the 3309-byte
// deterministic signature followed by `message` itself. Fails with
// "❌ Clé Dilithium invalide" when `secret_key` is not a well-formed 4032-byte secret key.
[[nodiscard]] Result<std::string> sign_transfer(std::string_view message, std::span<const std::uint8_t> secret_key);

}  // namespace vorl::ledger
