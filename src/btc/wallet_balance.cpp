/*
 * Works out what the wallet owns from its synchronised transactions. unspent_outputs gathers the
 * spent outpoints, then keeps the outputs that pay a wallet script and are not among them;
 * balance_of sorts the result into four sums. The outputs point into the SyncedWallet, which must
 * therefore outlive them.
 */
#include "btc/wallet_balance.h"

#include <limits>
#include <map>
#include <set>

namespace vorl::btc {
namespace {

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool operator<(const bitcoin::OutPoint& a, const bitcoin::OutPoint& b) {
  return a.txid != b.txid ? a.txid < b.txid : a.vout < b.vout;
}

}  // namespace

std::uint64_t Balance::spendable() const { return add(confirmed, untrusted_pending); }

std::vector<OwnedOutput> unspent_outputs(const SyncedWallet& wallet) {
  std::map<std::vector<std::uint8_t>, const WalletAddress*> mine;
  for (const auto& a : wallet.addresses) mine.emplace(a.script_pubkey, &a);

  // The comparator is passed explicitly because std::less would not find the operator< declared in
  // this unnamed namespace.
  std::set<bitcoin::OutPoint, bool (*)(const bitcoin::OutPoint&, const bitcoin::OutPoint&)> spent(
      [](const bitcoin::OutPoint& a, const bitcoin::OutPoint& b) { return a < b; });
  // All spends are collected before any output is judged, since a spending transaction can sort
  // before the one it spends.
  for (const auto& [id, tx] : wallet.txs) {
    for (const auto& in : tx.inputs) {
      if (!in.coinbase) spent.insert(in.prevout);
    }
  }

  std::vector<OwnedOutput> out;
  for (const auto& [id, tx] : wallet.txs) {
    // The second bound keeps the index within the 32 bits of an outpoint.
    for (std::size_t i = 0; i < tx.outputs.size() && i <= 0xffffffffu; ++i) {
      auto m = mine.find(tx.outputs[i].script_pubkey);
      if (m == mine.end()) continue;
      const bitcoin::OutPoint op{id, static_cast<std::uint32_t>(i)};
      if (spent.contains(op)) continue;
      OwnedOutput o{op, tx.outputs[i].value, m->second, tx.confirmed, false};
      if (tx.is_coinbase()) {
        // The block itself counts as one: mined at 800000, a coinbase has 99 confirmations at tip
        // 800098 and matures at 800099. A tip below the block gives 0 rather than wrapping.
        const std::uint64_t confirmations = tx.confirmed && wallet.tip_height >= tx.block_height
                                                ? std::uint64_t{wallet.tip_height} - tx.block_height + 1
                                                : 0;
        o.immature = confirmations < kCoinbaseMaturity;
      }
      out.push_back(std::move(o));
    }
  }
  return out;
}

Balance balance_of(const std::vector<OwnedOutput>& outputs) {
  Balance b;
  for (const auto& o : outputs) {
    // Tested first, because an immature coinbase output can also be confirmed and must not be
    // counted as such.
    if (o.immature) b.immature = add(b.immature, o.value);
    else if (o.confirmed) b.confirmed = add(b.confirmed, o.value);
    else if (o.address->chain == Chain::Change) b.trusted_pending = add(b.trusted_pending, o.value);
    else b.untrusted_pending = add(b.untrusted_pending, o.value);
  }
  return b;
}

std::uint32_t first_unused_index(const SyncedWallet& wallet, Chain chain) {
  const auto& used = wallet.used[static_cast<int>(chain)];
  for (std::size_t i = 0; i < used.size(); ++i) {
    // Gaps are reused: with indexes 0, 1 and 3 used, the answer is 2.
    if (!used[i]) return static_cast<std::uint32_t>(i);
  }
  return static_cast<std::uint32_t>(used.size());
}

}  // namespace vorl::btc
