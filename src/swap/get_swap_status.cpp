/*
 * Works out, for a list of swaps, the wallet's role, the state of both contracts and the next step
 * to show. get_swap_status first settles the roles, then reads each hash's locks from the ledger,
 * then rebuilds the Bitcoin contracts and fetches their histories in a wallet job. The roles, lock
 * views and contract views run parallel to request.swaps, so one index ties them together.
 * next_step comes last, works on the finished views and makes no request. A Bitcoin failure for
 * one swap stays in its view, while a failed ledger read ends the whole command.
 */
#include "swap/get_swap_status.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include "base/config.h"
#include "bitcoin/address.h"
#include "bitcoin/keys.h"
#include "btc/esplora_client.h"
#include "btc/open_wallet.h"
#include "btc/wallet_job.h"
#include "crypto/wipe.h"
#include "ledger/balance.h"
#include "ledger/ledger_scan.h"
#include "ledger/network_queries.h"
#include "ledger/open_vorl_wallet.h"
#include "ledger/owned_output.h"
#include "swap/btc_htlc.h"
#include "swap/claim_vorlcoin_swap.h"
#include "swap/refund_btc_swap.h"
#include "swap/vorl_htlc_spend.h"

namespace vorl::swap {
namespace {

constexpr const char* kBtcUnreachable = "❌ Services Bitcoin injoignables.";

using Key = std::pair<crypto::Hash256, std::uint32_t>;

// One output that pays the contract; the height stays empty while its transaction is unconfirmed.
struct Funding {
  std::uint64_t value = 0;
  std::optional<std::uint32_t> height;  // confirmed at
};

// The view of one contract from its address's transactions.
void read_contract(const std::vector<btc::EsploraTx>& txs, std::optional<std::uint32_t> tip, BtcContractView& view) {
  const auto script = bitcoin::script_pubkey_of(view.address);
  // An address that yields no script leaves the view with its zero amounts and empty options.
  if (!script) return;
  std::map<Key, Funding> funding;
  for (const auto& tx : txs) {
    for (std::uint32_t v = 0; v < tx.outputs.size(); ++v) {
      if (tx.outputs[v].script_pubkey != *script) continue;
      funding[{tx.txid, v}] = {tx.outputs[v].value,
                               tx.confirmed ? std::optional<std::uint32_t>(tx.block_height) : std::nullopt};
    }
  }
  std::set<Key> spent;
  // Spends are matched in a second pass because a spending transaction can be listed before the
  // one that funded it.
  for (const auto& tx : txs) {
    for (const auto& in : tx.inputs) {
      if (in.coinbase || !funding.contains({in.prevout.txid, in.prevout.vout})) continue;
      spent.insert({in.prevout.txid, in.prevout.vout});
      // The seller's branch: [signature, secret, 0x01, script]; the buyer's: [signature, empty, script].
      if (in.witness.size() == 4 && in.witness[2] == std::vector<std::uint8_t>{0x01}) view.claimed = true;
      // Each coin is spent on its own, so one contract can end up both claimed and refunded;
      // unspent_sats tells whether anything is left.
      if (in.witness.size() == 3 && in.witness[1].empty()) view.refunded = true;
    }
  }
  for (const auto& [key, f] : funding) {
    // Spent outputs count here too: funded_sats above zero with unspent_sats at zero means the
    // coins arrived and have left.
    view.funded_sats += f.value;
    if (tip) {
      // The block holding the transaction is the first confirmation: tip 100 and height 98 give 3.
      // An unconfirmed output, or one above the tip, gives 0, and the least confirmed output sets
      // the figure for the view.
      const std::uint32_t c = f.height && *f.height <= *tip ? *tip - *f.height + 1 : 0;
      view.confirmations = view.confirmations ? std::min(*view.confirmations, c) : c;
    }
    if (spent.contains(key)) continue;
    view.unspent_sats += f.value;
    if (f.height && tip && *f.height <= *tip) view.confirmed_unspent_sats += f.value;
    if (tip) {
      // The shortest wait among the unspent coins is kept, so 0 means at least one can be refunded
      // now, not necessarily all.
      const std::uint32_t wait = blocks_before_refund(f.height, *tip);
      view.refund_in_blocks = view.refund_in_blocks ? std::min(*view.refund_in_blocks, wait) : wait;
    }
  }
}

// Asks `base` for the tip (when still unknown) and for the history of each view in `pending`
// (four requests in flight); what it answers is stored, what it does not stays pending.
void ask_base(const std::string& base, std::optional<std::uint32_t>& tip, std::vector<BtcContractView>& views,
              std::vector<std::optional<std::vector<btc::EsploraTx>>>& lists, std::vector<std::size_t>& pending) {
  auto client = btc::EsploraClient::create(base, btc::esplora_http_options());
  // Without a client everything stays pending, so the next base is asked for all of it.
  if (!client) return;
  // No view can have this index, so the tip's answer cannot be mistaken for a history.
  constexpr std::size_t kTip = SIZE_MAX;
  std::map<std::size_t, std::size_t> tags;  // request tag -> view index (kTip for the tip)
  if (!tip) tags[client->http().submit(client->tip_height())] = kTip;
  for (std::size_t i : pending) tags[client->http().submit(client->address_txs(views[i].address))] = i;
  while (auto done = client->http().next()) {
    auto it = tags.find(done->first);
    // A failed request is dropped here without ending the loop, so the other answers are still
    // collected.
    if (it == tags.end() || !done->second) continue;
    if (it->second == kTip) {
      if (auto t = btc::parse_tip_height(*done->second)) tip = *t;
    } else if (auto list = btc::parse_tx_list(*done->second)) {
      lists[it->second] = std::move(*list);
    }
  }
  // A request that failed or did not parse left its slot empty, so its index remains for the next
  // base.
  std::erase_if(pending, [&](std::size_t i) { return lists[i].has_value(); });
}

Json view_json(const BtcContractView& v) {
  auto opt = [](const auto& o) { return o ? Json(*o) : Json(nullptr); };
  return Json{{"address", v.address.empty() ? Json(nullptr) : Json(v.address)},
              {"error", opt(v.error)},
              {"funded_sats", v.funded_sats},
              {"confirmations", opt(v.confirmations)},
              {"unspent_sats", v.unspent_sats},
              {"confirmed_unspent_sats", v.confirmed_unspent_sats},
              {"claimed", v.claimed},
              {"refunded", v.refunded},
              {"refund_in_blocks", opt(v.refund_in_blocks)}};
}

Json view_json(const VorlLockView& v) {
  return Json{{"locked", v.locked},
              {"lock_height", v.locked ? Json(v.lock_height) : Json(nullptr)},
              {"claimed", v.claimed},
              {"refunded", v.refunded},
              {"refund_in_blocks", v.refund_in_blocks ? Json(*v.refund_in_blocks) : Json(nullptr)}};
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

const char* role_name(SwapRole r) {
  switch (r) {
    case SwapRole::Buyer: return "buyer";
    case SwapRole::Seller: return "seller";
    default: return "observer";
  }
}

std::string in_blocks(std::uint64_t blocks) {
  // Clamped before the cast, since a 64-bit wait would otherwise wrap to a small number of blocks.
  return blocks_wait_text(static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, UINT32_MAX)));
}

// The order of the tests is the logic. A claimed VORL lock is tested before the Bitcoin error, so
// an unreachable Bitcoin service does not hide a finished swap.
NextStep buyer_step(const BtcContractView& btc, const VorlLockView& vorl) {
  if (vorl.claimed) return {"done", "Swap terminé : vos VORL sont réclamés."};
  if (btc.error) return {"none", "État du contrat BTC inconnu : " + *btc.error};
  if (btc.refunded && btc.unspent_sats == 0) return {"done", "BTC remboursés : ce swap est clos."};
  if (btc.funded_sats == 0) return {"lock_btc", "Verrouillez vos BTC (étape 1)."};
  // Comes before the refund test, so while the seller's lock stands the buyer is told to claim,
  // even once the Bitcoin delay has passed.
  if (vorl.locked && !vorl.refunded)
    return {"claim_vorl", "Les VORL du vendeur sont verrouillés : réclamez-les (étape 4)."};
  if (btc.unspent_sats > 0 && btc.refund_in_blocks) {
    if (*btc.refund_in_blocks == 0) return {"refund_btc", "Le délai est passé : remboursez vos BTC."};
    const std::string wait = in_blocks(*btc.refund_in_blocks);
    if (vorl.refunded) return {"wait", "Le vendeur a repris ses VORL : remboursement BTC possible dans " + wait + "."};
    return {"wait",
            "En attente du verrouillage des VORL par le vendeur. S'il ne les verrouille pas, remboursement "
            "BTC possible dans " +
                wait + "."};
  }
  // Reached when no wait is known: either the tip could not be read or no coin is left unspent.
  return {"wait", "En attente du verrouillage des VORL par le vendeur."};
}

NextStep seller_step(const BtcContractView& btc, const VorlLockView& vorl) {
  if (vorl.refunded) return {"done", "VORL remboursés : ce swap est clos."};
  if (btc.error) return {"none", "État du contrat BTC inconnu : " + *btc.error};
  // The claim alone is not enough: a payment that reached the address afterwards leaves coins
  // still to be claimed.
  if (btc.claimed && btc.unspent_sats == 0) return {"done", "Swap terminé : vos BTC sont réclamés."};
  if (btc.funded_sats == 0) return {"wait", "En attente du verrouillage des BTC par l'acheteur."};
  if (btc.unspent_sats == 0) {  // the buyer took the coins back
    // With no lock, or one already claimed, the seller has nothing to take back.
    if (!vorl.locked || vorl.claimed) return {"done", "L'acheteur a repris ses BTC : ce swap est clos."};
    if (vorl.refund_in_blocks && *vorl.refund_in_blocks > 0) {
      return {"wait", "L'acheteur a repris ses BTC : remboursement VORL possible dans " +
                          in_blocks(*vorl.refund_in_blocks) + "."};
    }
    return {"refund_vorl", "L'acheteur a repris ses BTC : remboursez vos VORL (étape 5)."};
  }
  // An unknown wait counts as not open; the texts below then leave out the delay.
  const bool refund_open = btc.refund_in_blocks && *btc.refund_in_blocks == 0;
  if (!vorl.locked) {
    // Tested before the amount, because even a fully funded contract is no reason to lock once the
    // buyer can take the coins back.
    if (refund_open)
      return {"none", "Le délai BTC est passé : l'acheteur peut reprendre ses BTC, ne verrouillez pas vos VORL."};
    // Unconfirmed coins can vanish and anyone can pay a little to the contract: lock only once
    // the trade's amount is there with a confirmation.
    if (btc.confirmed_unspent_sats < btc.required_sats) {
      // With 50000 sats required, 50000 unspent but 20000 confirmed asks for a confirmation, while
      // 30000 unspent reports the shortfall. Only 50000 confirmed reaches the lock step.
      if (btc.unspent_sats >= btc.required_sats) {
        return {"wait", "En attente d'une confirmation des BTC de l'acheteur avant de verrouiller vos VORL."};
      }
      return {"wait", "Le contrat BTC ne contient que " + std::to_string(btc.unspent_sats) + " sats sur les " +
                          std::to_string(btc.required_sats) + " attendus : ne verrouillez pas encore vos VORL."};
    }
    std::string text = "Verrouillez vos VORL (étape 2).";
    if (btc.refund_in_blocks)
      text += " L'acheteur pourra reprendre ses BTC dans " + in_blocks(*btc.refund_in_blocks) + ".";
    return {"lock_vorl", text};
  }
  if (refund_open)
    return {"claim_btc", "Réclamez vos BTC (étape 3) sans attendre : l'acheteur peut déjà les reprendre."};
  if (btc.refund_in_blocks)
    return {"claim_btc", "Réclamez vos BTC (étape 3) dans les " + in_blocks(*btc.refund_in_blocks) + "."};
  return {"claim_btc", "Réclamez vos BTC (étape 3)."};
}

}  // namespace

NextStep next_step(SwapRole role, const BtcContractView& btc, const VorlLockView& vorl) {
  switch (role) {
    case SwapRole::Buyer: return buyer_step(btc, vorl);
    case SwapRole::Seller: return seller_step(btc, vorl);
    default: return {"none", "Vous n'êtes pas partie à ce swap."};
  }
}

asio::awaitable<Result<Json>> get_swap_status(SwapStatusRequest request) {
  // Set up before the first return, so the secret's text is wiped on the error paths as well.
  crypto::WipeOnExit wipe_key(request.kyber_secret_hex);
  std::optional<mlkem768::ExpandedSecretKey> key;
  // An empty secret is accepted and leaves the key unset, so locks are then judged without proof
  // of ownership; a malformed one fails the command.
  if (!request.kyber_secret_hex.empty()) {
    auto expanded = ledger::expand_kyber_secret(request.kyber_secret_hex);
    if (!expanded) co_return fail(std::move(expanded.error()));
    key = std::move(*expanded);
  }
  const std::string me = lower(request.btc_pubkey_hex);
  std::string my_btc_address;
  // An unreadable public key leaves the address empty, which rules out the buyer role below.
  if (auto pub = bitcoin::parse_public_key_hex(me)) {
    if (auto a = bitcoin::p2wpkh_address(*pub)) my_btc_address = std::move(*a);
  }
  std::vector<SwapRole> roles;
  for (const auto& s : request.swaps) {
    // The emptiness checks stop a wallet without a key or address from matching a record whose
    // field is empty too. Both the key and the address must match, and a wallet that fits both
    // sides is shown as buyer.
    const bool buyer = !me.empty() && !my_btc_address.empty() && lower(s.buyer_btc_pubkey) == me &&
                       s.buyer_btc_address == my_btc_address;
    const bool seller = !me.empty() && !request.vorl_address.empty() && s.seller_vorl_address == request.vorl_address &&
                        lower(s.seller_btc_pubkey) == me;
    roles.push_back(buyer ? SwapRole::Buyer : seller ? SwapRole::Seller : SwapRole::Observer);
  }

  // The ledger's contract elements as the refresh read them, then every lock of each hash.
  const auto opened = co_await ledger::open_vorl_contracts(request.vorl_address, request.kyber_secret_hex);
  if (!opened) co_return fail(opened.error());
  const std::vector<ledger::LedgerEntry>& contracts = opened->ledger->contracts;
  // Starts as a failure and is replaced by the height the wallet already has or, failing that, by
  // the node's answer. If that fails too, the command goes on and only the VORL refund waits stay
  // empty.
  Result<std::uint64_t> height = fail(std::string());
  if (opened->height) height = *opened->height;
  else height = co_await ledger::get_current_block_height();
  std::vector<VorlLockView> vorl(request.swaps.size());
  for (std::size_t i = 0; i < request.swaps.size(); ++i) {
    const std::string& hash = request.swaps[i].htlc_hash;
    VorlLockView& v = vorl[i];
    const auto locks = swap::locks_of_hash(contracts, hash);
    const swap::LockState* lock = nullptr;
    if (roles[i] == SwapRole::Seller) {
      // A stranger's lock under the same hash neither stands for the seller's nor holds its refund off.
      if (key) {
        lock = swap::own_lock(locks, *key, request.vorl_address, true);
        if (lock == nullptr) lock = swap::own_lock(locks, *key, request.vorl_address, false);
      } else {
        // Without the key ownership cannot be tested, so an unspent lock is preferred; otherwise
        // the first one is used, so that its claim or refund still shows.
        lock = swap::first_unspent_lock(locks);
        if (lock == nullptr && !locks.empty()) lock = &locks.front();
      }
      if (lock != nullptr) {
        v.claimed = lock->claim != nullptr;
        // A claim takes precedence: a lock that shows both counts as claimed, not refunded.
        v.refunded = lock->refund != nullptr && lock->claim == nullptr;
      }
    } else {
      lock = swap::first_unspent_lock(locks);
      bool any_refund = false;
      for (const auto& l : locks) {
        any_refund = any_refund || l.refund != nullptr;
        if (l.claim == nullptr || v.claimed) continue;
        // An observer, or a buyer without the key, can only see that some claim exists, so any
        // claim counts.
        if (!key || roles[i] != SwapRole::Buyer) {
          v.claimed = true;
          continue;
        }
        // For a buyer with the key, a claim counts only if one of its outputs is recognised as the
        // wallet's own; another party's claim must not report the swap as finished.
        for (const auto& out : l.claim->transaction->outputs) {
          if (ledger::recognise_output(out, *key, request.vorl_address, true)) v.claimed = true;
        }
      }
      // Refunded only when no unspent lock remains, so a refund of one lock does not hide another
      // that is still open.
      v.refunded = lock == nullptr && any_refund;
    }
    if (lock != nullptr) {
      v.locked = true;
      v.lock_height = lock->lock->height;
      const std::uint64_t timeout = std::get<ledger::tx_type::HTLCLock>(lock->lock->transaction->tx_type).timeout_block;
      if (height && !lock->spent()) {
        // The timeout is relative to the lock's height, and the sum saturates instead of wrapping.
        // A lock at 1000 with timeout 50 ends at 1050: at height 1020 the wait is 30, from 1050 on
        // it is 0.
        const std::uint64_t until =
            lock->lock->height > UINT64_MAX - timeout ? UINT64_MAX : lock->lock->height + timeout;
        v.refund_in_blocks = until > *height ? until - *height : 0;
      }
    }
  }

  // Bitcoin: each contract's address, its history asked once (the primary base, then the
  // fallback for what the primary did not answer).
  auto views = std::make_shared<std::vector<BtcContractView>>(request.swaps.size());
  for (std::size_t i = 0; i < request.swaps.size(); ++i) {
    const auto& s = request.swaps[i];
    // The address is rebuilt from the keys and the secret. A record that cannot be rebuilt gets an
    // error in its own view and is left out of the requests, without affecting the other swaps.
    auto contract =
        swap::htlc_contract_from_hex(s.buyer_btc_pubkey, s.seller_btc_pubkey, s.htlc_secret, swap::kSwapLockTime);
    (*views)[i].required_sats = s.btc_amount_sats;
    if (contract) (*views)[i].address = std::move(contract->address);
    else (*views)[i].error = std::move(contract.error()).text();
  }
  // The job shares ownership of the views, so they stay alive as long as it does. It fills them in
  // place, and its null result carries nothing.
  btc::WalletWork work = [views](btc::JobControl&) -> Result<Json> {
    std::optional<std::uint32_t> tip;
    std::vector<std::optional<std::vector<btc::EsploraTx>>> lists(views->size());
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < views->size(); ++i) {
      if (!(*views)[i].error) pending.push_back(i);
    }
    for (const std::string& base : {config::esplora_primary(), config::esplora_fallback()}) {
      // The fallback is skipped only when both the tip and every history are known; a missing tip
      // alone is enough to ask it.
      if (tip && pending.empty()) break;
      ask_base(base, tip, *views, lists, pending);
    }
    // Runs after both bases were tried, so the tip is final for each view, whichever base supplied
    // the history.
    for (std::size_t i = 0; i < views->size(); ++i) {
      if (lists[i]) read_contract(*lists[i], tip, (*views)[i]);
      else if (!(*views)[i].error) (*views)[i].error = kBtcUnreachable;
    }
    return Json(nullptr);
  };
  auto done = co_await run_wallet_job(std::move(work), btc::wallet_time_limit());
  if (!done) co_return fail(std::move(done.error()));

  Json out = Json::array();
  // One entry per requested swap, in the order given, including those with an error or an observer
  // role.
  for (std::size_t i = 0; i < request.swaps.size(); ++i) {
    const auto& s = request.swaps[i];
    const SwapRole role = roles[i];
    const NextStep step = next_step(role, (*views)[i], vorl[i]);
    out.push_back(Json{{"htlc_hash", s.htlc_hash},
                       {"role", role_name(role)},
                       {"btc", view_json((*views)[i])},
                       {"vorl", view_json(vorl[i])},
                       {"next", step.text},
                       {"next_action", step.action}});
  }
  co_return out;
}

}  // namespace vorl::swap
