#include "btc/payment.h"

#include <algorithm>

#include "bitcoin/policy.h"
#include "bitcoin/script.h"
#include "bitcoin/sighash.h"
#include "btc/btc_error.h"
#include "btc/coin_selection.h"
#include "crypto/ripemd160.h"

namespace vorl::btc {
namespace {

using namespace vorl::bitcoin;

constexpr std::uint32_t kSequenceRbf = 0xfffffffdu;
constexpr int kFeeRounds = 16;

// Virtual bytes of the transaction without inputs and change: version, lock time, the two
// counts, the segwit marker and flag (half a vbyte, rounded up with the inputs' witnesses).
std::uint64_t base_vbytes(const std::vector<std::uint8_t>& recipient_script) {
  return 4 + 4 + 1 + 1 + 1 + (8 + 1 + recipient_script.size());
}

// BIP-69: inputs by txid in display order, then index; outputs by value, then script bytes.
void order_bip69(Transaction& tx, std::vector<const OwnedOutput*>& spent) {
  std::vector<std::size_t> idx(tx.inputs.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
    const auto& pa = tx.inputs[a].prevout;
    const auto& pb = tx.inputs[b].prevout;
    if (pa.txid != pb.txid)
      return std::lexicographical_compare(pa.txid.rbegin(), pa.txid.rend(), pb.txid.rbegin(), pb.txid.rend());
    return pa.vout < pb.vout;
  });
  std::vector<TxIn> inputs;
  std::vector<const OwnedOutput*> owned;
  for (std::size_t i : idx) {
    inputs.push_back(std::move(tx.inputs[i]));
    owned.push_back(spent[i]);
  }
  tx.inputs = std::move(inputs);
  spent = std::move(owned);
  std::stable_sort(tx.outputs.begin(), tx.outputs.end(), [](const TxOut& a, const TxOut& b) {
    return a.value != b.value ? a.value < b.value : a.script_pubkey < b.script_pubkey;
  });
}

Status sign_inputs(Transaction& tx, const std::vector<const OwnedOutput*>& spent, const Keychains& keys) {
  for (std::size_t i = 0; i < tx.inputs.size(); ++i) {
    const WalletAddress& a = *spent[i]->address;
    auto secret = keys.secret(a.chain, a.index);
    if (!secret) return fail(std::move(secret.error()));
    const auto key_hash = crypto::hash160(a.public_key);
    // The output must be the P2WPKH output of this key: OP_0 <20 bytes>.
    if (a.script_pubkey.size() != 22 || !std::equal(key_hash.begin(), key_hash.end(), a.script_pubkey.begin() + 2)) {
      return fail(BtcError::SignFailure);
    }
    auto digest = bip143_sighash(tx, i, p2wpkh_script_code(key_hash), spent[i]->value, SIGHASH_ALL);
    if (!digest) return fail(std::move(digest.error()));
    auto sig = sign_der(std::span<const std::uint8_t>(secret->data(), secret->size()), *digest);
    if (!sig) return fail(std::move(sig.error()));
    sig->push_back(static_cast<std::uint8_t>(SIGHASH_ALL));
    tx.inputs[i].witness = {std::move(*sig), a.public_key};
  }
  return {};
}

}  // namespace

Result<Payment> build_payment(const Keychains& keys, const SyncedWallet& wallet,
                              const std::vector<OwnedOutput>& unspent,
                              const std::vector<std::uint8_t>& recipient_script, std::uint64_t amount) {
  const std::uint64_t dust = dust_threshold(recipient_script);
  if (amount < dust) return fail(BtcError::DustAmount, std::to_string(amount));

  std::vector<const OwnedOutput*> candidates;
  SelectionRequest request;
  for (const auto& o : unspent) {
    if (o.immature) continue;
    candidates.push_back(&o);
    request.values.push_back(o.value);
  }
  request.amount = amount;
  request.base_vbytes = base_vbytes(recipient_script);
  auto selection = select_coins(request);
  if (!selection) return fail(std::move(selection.error()));

  Payment p;
  Transaction& tx = p.tx;
  tx.version = 2;
  tx.lock_time = wallet.tip_height;
  std::vector<const OwnedOutput*> spent;
  for (std::size_t i : selection->chosen) {
    spent.push_back(candidates[i]);
    tx.inputs.push_back(TxIn{candidates[i]->outpoint, {}, kSequenceRbf, {}});
  }
  std::vector<std::uint8_t> change_script;
  std::uint64_t change_value = 0;
  if (selection->change) {
    const std::uint32_t index = first_unused_index(wallet, Chain::Change);
    auto change = keys.address(Chain::Change, index);
    if (!change) return fail(std::move(change.error()));
    change_script = change->script_pubkey;
    p.change_index = index;
    // The estimate with the largest signatures; corrected below to the signed size.
    const std::uint64_t estimate =
        (request.base_vbytes + kP2wpkhOutputVbytes + kP2wpkhInputVbytes * tx.inputs.size()) * kFeeRate;
    change_value = selection->total - amount - estimate;
  }

  // Signatures are 71 or 72 bytes, so the signed size is known only after signing: sign, set
  // the fee to 2 x the signed vsize by moving the difference into the change, and sign again
  // until the fee and the size agree (at most a few rounds; a round changes only the change).
  for (int round = 0; round < kFeeRounds; ++round) {
    tx.outputs = {TxOut{amount, recipient_script}};
    if (p.change_index) tx.outputs.push_back(TxOut{change_value, change_script});
    order_bip69(tx, spent);
    if (auto s = sign_inputs(tx, spent, keys); !s) return fail(std::move(s.error()));
    p.fee = selection->total - amount - (p.change_index ? change_value : 0);
    if (!p.change_index) return p;  // no change: the rest, a little above 2 sat/vB, is the fee
    const std::uint64_t wanted = vsize(tx) * kFeeRate;
    if (wanted == p.fee) return p;
    if (change_value + p.fee < wanted + dust_threshold(change_script)) p.change_index.reset();
    else change_value = change_value + p.fee - wanted;
  }
  return fail(BtcError::SignFailure);
}

}  // namespace vorl::btc
