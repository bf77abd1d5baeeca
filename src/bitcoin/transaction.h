// Bitcoin transactions: the record, its serialisation with and without witness data (BIP-144),
// its identifiers and its virtual size.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "crypto/sha2.h"

namespace vorl::bitcoin {

inline constexpr std::uint32_t kSequenceFinal = 0xffffffffu;

struct OutPoint {
  crypto::Hash256 txid{};  // internal byte order (the reverse of the usual hexadecimal display)
  std::uint32_t vout = 0;
};

struct TxIn {
  OutPoint prevout;
  std::vector<std::uint8_t> script_sig;
  std::uint32_t sequence = kSequenceFinal;
  std::vector<std::vector<std::uint8_t>> witness;  // stack items, in order
};

struct TxOut {
  std::uint64_t value = 0;  // satoshis
  std::vector<std::uint8_t> script_pubkey;
};

struct Transaction {
  std::int32_t version = 2;
  std::vector<TxIn> inputs;
  std::vector<TxOut> outputs;
  std::uint32_t lock_time = 0;

  [[nodiscard]] bool has_witness() const;
};

// The serialised transaction. With `with_witness` and at least one non-empty witness, the
// segwit form (marker 0x00, flag 0x01, witnesses after the outputs); otherwise the legacy form.
[[nodiscard]] std::vector<std::uint8_t> serialize(const Transaction& tx, bool with_witness = true);

// Reads a transaction in either form; the whole input must be consumed. Fails with
// BitcoinError::BadTransaction on truncated or trailing bytes or a segwit flag other than 1.
[[nodiscard]] Result<Transaction> deserialize(std::span<const std::uint8_t> bytes);

// Double SHA-256 of the legacy serialisation, internal byte order.
[[nodiscard]] crypto::Hash256 txid(const Transaction& tx);

// A txid as it is usually displayed (byte-reversed lower-case hexadecimal).
[[nodiscard]] std::string txid_hex(const crypto::Hash256& id);

// Reads a txid from its display form (64 hex digits, either case). Fails with
// BitcoinError::BadTxid.
[[nodiscard]] Result<crypto::Hash256> parse_txid_hex(std::string_view hex);

// Weight units: 3 x the size without witness + the size with witness.
[[nodiscard]] std::size_t weight(const Transaction& tx);
// Virtual size in vbytes: weight / 4, rounded up.
[[nodiscard]] std::size_t vsize(const Transaction& tx);

// Appends Bitcoin's CompactSize encoding of `n`.
void write_compact_size(std::vector<std::uint8_t>& out, std::uint64_t n);

}  // namespace vorl::bitcoin
