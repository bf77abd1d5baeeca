// The canonical text of an outputs array: the exact bytes that a transfer's signatures cover.
#pragma once

#include <span>
#include <string>

#include "ledger/records.h"

namespace vorl::ledger {

// "[" + outputs joined by ", " + "]", each output written as
// TransactionOutput { stealth_address: "…", kyber_capsule: "…", aes_vault: "…",
// lattice_commitment: LWECommitment { a_matrix_seed: [n, …], t_vector: [n, …] } }.
// Texts are quoted (a quote, backslash or control character inside is escaped with a
// backslash); numbers are plain decimal. Cannot fail.
[[nodiscard]] std::string canonical_outputs_text(std::span<const TransactionOutput> outputs);

}  // namespace vorl::ledger
