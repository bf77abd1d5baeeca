// Relay policy numbers that wallets and the Esplora stand-in share.
#pragma once

#include <cstdint>
#include <span>

namespace vorl::bitcoin {

// The smallest value of an output with `script_pubkey` that relay policy does not call dust, at
// the standard dust rate of 3 sat/vB: the output's size plus the size of the input that would
// spend it (a quarter of a 107-byte witness for witness programs, 148 bytes otherwise).
// 294 for P2WPKH, 330 for P2WSH, 546 for P2PKH.
[[nodiscard]] std::uint64_t dust_threshold(std::span<const std::uint8_t> script_pubkey);

// True when `script_pubkey` is a witness program: OP_0..OP_16 then one push of 2 to 40 bytes.
[[nodiscard]] bool is_witness_program(std::span<const std::uint8_t> script_pubkey);

}  // namespace vorl::bitcoin
