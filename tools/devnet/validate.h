// The development node's judgement of a transaction posted to "/send_tx", against the chain
// as it stands (mined blocks and what waits for the next one). Nothing is changed here: the
// caller applies an accepted transaction to the state itself.
//
// A transfer (Standard, HTLCLock) or a ticket (HTLCLottery) is accepted when:
//  - its fee is 1000 flames, it spends at least one coin and creates at least one output, each
//    output's commitment is 4 values below q and new to the chain, and its outputs are sealed
//    ("pq_vorl_"), except a ticket's output 0, which pays exactly 10 VORL to "LOTTERY_RESERVE";
//  - the hex of `dilithium_signature` is a Dilithium3 signed message, valid under the key of a
//    member of one of its rings, whose message is exactly the canonical text of the outputs
//    followed by the fee in decimal;
//  - every ring signature walks from c0 back to c0 over that same message;
//  - every input's commitment is an output of the chain (at its `source_height`, a coinbase at
//    least 3 blocks deep, never a lock or a ticket's payment), spent by no other transaction of
//    the chain or of this one, whatever key image that one carried, and its key image is new;
//  - component 0 of the commitments balances: the spent ones equal the created ones plus
//    enc(fee), modulo q (a ticket without change is exempt: the ticket's commitment is left as
//    committed when nothing comes back);
//  - a lock names a 64-digit hash and a timeout of at least one block; a ticket's target block
//    is a multiple of 10 above the current height.
// A claim (HTLCClaim) or a refund (HTLCRefund) spends exactly one lock output into one sealed
// output: a claim's secret (hex) hashes with BLAKE3 to the lock's hash; a refund names the
// lock's hash and comes once the chain is `timeout_block` blocks past the lock's own block;
// the lock is mined and spent by nothing else, its key image new.
// Coinbase, DexSettlement and LotteryPayout are made by the node alone.
#pragma once

#include "base/result.h"
#include "devnet/ledger_state.h"
#include "ledger/records.h"

namespace vorl::devnet {

// Ok, or why `tx` is refused (a French sentence that the wallet shows as the node's answer).
[[nodiscard]] Status check_submission(const LedgerState& state, const ledger::Transaction& tx);

}  // namespace vorl::devnet
