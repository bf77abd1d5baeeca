/*
 * Builds the byte string that BIP-143 defines for one version 0 witness input and hashes it twice
 * with SHA-256. The small helpers append fields to a caller's buffer; bip143_preimage uses them
 * first to fill the buffers behind the three digests, then to lay out the preimage itself, which
 * bip143_sighash hashes. No digest is kept between calls, so signing several inputs computes the
 * common ones again for each.
 */
#include "bitcoin/sighash.h"
#include "bitcoin/bitcoin_error.h"

namespace vorl::bitcoin {
namespace {

// Lowest byte first whatever the host's byte order: 0x01020304 is appended as 04 03 02 01.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_outpoint(std::vector<std::uint8_t>& out, const OutPoint& p) {
  out.insert(out.end(), p.txid.begin(), p.txid.end());
  put32(out, p.vout);
}
void put_output(std::vector<std::uint8_t>& out, const TxOut& o) {
  put64(out, o.value);
  write_compact_size(out, o.script_pubkey.size());
  out.insert(out.end(), o.script_pubkey.begin(), o.script_pubkey.end());
}

}  // namespace

Result<std::vector<std::uint8_t>> bip143_preimage(const Transaction& tx, std::size_t index,
                                                  std::span<const std::uint8_t> script_code, std::uint64_t amount,
                                                  std::uint32_t hash_type) {
  if (index >= tx.inputs.size()) return fail(BitcoinError::BadInputIndex);
  const bool anyone_can_pay = (hash_type & SIGHASH_ANYONECANPAY) != 0;
  // The low five bits select the output rule, apart from the ANYONECANPAY bit: 0x83 gives 3,
  // SIGHASH_SINGLE.
  const std::uint32_t base = hash_type & 0x1f;

  // These start as 32 zero bytes, the value BIP-143 prescribes for a digest the hash type leaves
  // out, so a skipped branch below needs no else.
  crypto::Hash256 hash_prevouts{}, hash_sequence{}, hash_outputs{};
  if (!anyone_can_pay) {
    std::vector<std::uint8_t> buf;
    for (const TxIn& in : tx.inputs) put_outpoint(buf, in.prevout);
    hash_prevouts = crypto::sha256d(buf);
  }
  if (!anyone_can_pay && base != SIGHASH_SINGLE && base != SIGHASH_NONE) {
    std::vector<std::uint8_t> buf;
    for (const TxIn& in : tx.inputs) put32(buf, in.sequence);
    hash_sequence = crypto::sha256d(buf);
  }
  if (base != SIGHASH_SINGLE && base != SIGHASH_NONE) {
    std::vector<std::uint8_t> buf;
    for (const TxOut& o : tx.outputs) put_output(buf, o);
    hash_outputs = crypto::sha256d(buf);
  } else if (base == SIGHASH_SINGLE && index < tx.outputs.size()) {
    // Only the output at this input's own index is signed. With no such output the digest stays
    // zero and the call still succeeds.
    std::vector<std::uint8_t> buf;
    put_output(buf, tx.outputs[index]);
    hash_outputs = crypto::sha256d(buf);
  }

  const TxIn& in = tx.inputs[index];
  std::vector<std::uint8_t> pre;
  pre.reserve(4 + 32 + 32 + 36 + 9 + script_code.size() + 8 + 4 + 32 + 4 + 4);
  put32(pre, static_cast<std::uint32_t>(tx.version));
  pre.insert(pre.end(), hash_prevouts.begin(), hash_prevouts.end());
  pre.insert(pre.end(), hash_sequence.begin(), hash_sequence.end());
  // This input's outpoint, and its sequence below, are written directly, so they stay signed even
  // when the digests over all inputs are zero.
  put_outpoint(pre, in.prevout);
  write_compact_size(pre, script_code.size());
  pre.insert(pre.end(), script_code.begin(), script_code.end());
  put64(pre, amount);
  put32(pre, in.sequence);
  pre.insert(pre.end(), hash_outputs.begin(), hash_outputs.end());
  put32(pre, tx.lock_time);
  // The whole hash type is written, not the masked base: 0x83 ends the preimage as 83 00 00 00.
  put32(pre, hash_type);
  return pre;
}

Result<crypto::Hash256> bip143_sighash(const Transaction& tx, std::size_t index,
                                       std::span<const std::uint8_t> script_code, std::uint64_t amount,
                                       std::uint32_t hash_type) {
  auto pre = bip143_preimage(tx, index, script_code, amount, hash_type);
  if (!pre) return fail(std::move(pre.error()));
  return crypto::sha256d(*pre);
}

}  // namespace vorl::bitcoin
