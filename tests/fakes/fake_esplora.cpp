/*
 * Keeps a small Bitcoin testnet chain and mempool in memory and answers Esplora's HTTP requests
 * from them on a loopback port. A connection is read by serve and answered by route; a broadcast
 * passes submit_locked, which checks it in full before storing it, and mining later gives the
 * stored transaction a height through add_block. The public methods take the same mutex and use
 * the same helpers, so tests and HTTP clients see one state. Helpers marked as requiring mu do not
 * lock it themselves. Fundings, minings and broadcasts that succeed go to the journal in the form
 * that replay reads.
 */
#include "fakes/fake_esplora.h"
#include "base/mutex.h"

#include <functional>

#include <algorithm>
#include <map>
#include <set>

#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <nlohmann/json.hpp>

#include "bitcoin/address.h"
#include "bitcoin/base58.h"
#include "bitcoin/bech32.h"
#include "bitcoin/keys.h"
#include "bitcoin/policy.h"
#include "bitcoin/script.h"
#include "bitcoin/sighash.h"
#include "crypto/hex.h"
#include "crypto/ripemd160.h"
#include "crypto/sha2.h"
#include "crypto/wipe.h"
#include "fakes/loopback_server.h"
#include "fakes/witness_check.h"
#include "support/error_text.h"

namespace vorl::fake {
namespace {

using namespace vorl::bitcoin;
using asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;
using Key = std::pair<crypto::Hash256, std::uint32_t>;  // an outpoint
// Makes each asynchronous call return its error code in a tuple instead of throwing, so a client
// that hangs up ends serve with a plain co_return.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// 50 BTC in satoshis. Every block pays it whatever its height, as mine_locked applies no halving.
constexpr std::uint64_t kSubsidy = 50'0000'0000;
// 21 million BTC in satoshis, the bound that submit_locked puts on each output and on their sum.
constexpr std::uint64_t kMaxMoney = 21'000'000ull * 1'0000'0000;
constexpr std::uint64_t kFaucetFee = 500;
constexpr std::size_t kPage = 25;
// Page sizes in transactions: kPage for confirmed history, this one for the mempool part.
constexpr std::size_t kMempoolPage = 50;
// 4 MiB, applied once to the buffer that receives the headers and once to the announced body
// length.
constexpr std::size_t kMaxRequest = 4u << 20;

// A testnet address's output script (segwit "tb", or Base58 P2PKH/P2SH of testnet).
Result<Bytes> testnet_script(const std::string& address) {
  if (auto s = script_pubkey_of(address)) return s;
  auto payload = base58check_decode(address);
  // The payload is one version byte and a 20-byte hash; 0x6f is testnet P2PKH and 0xc4 testnet
  // P2SH. The network has to be settled here, because the call below is the one for any network.
  if (!payload || payload->size() != 21 || ((*payload)[0] != 0x6f && (*payload)[0] != 0xc4)) {
    return fail("Invalid Bitcoin address");
  }
  return script_pubkey_of_any_network(address);
}

// Gives an address for witness programs only. For other scripts output_json leaves the address
// field out.
std::optional<std::string> address_of(const Bytes& script) {
  if (!is_witness_program(script)) return std::nullopt;
  // Version 0 is pushed as the byte 0 and versions from 1 up as 0x50 plus the version, so 0x51
  // gives 1. The program itself starts after this byte and the length byte.
  const int version = script[0] == 0 ? 0 : script[0] - 0x50;
  return segwit_encode("tb", version, std::span(script).subspan(2));
}

// Codes without a case get the phrase of 404, so a new status in route needs its line here.
std::string reason_phrase(int code) {
  switch (code) {
    case 200: return "OK";
    case 400: return "Bad Request";
    default: return "Not Found";
  }
}

// A transaction of the mempool or of the chain. An empty height is the only thing that marks it as
// waiting, so confirming it means setting the height and nothing has to be moved.
struct Entry {
  Transaction tx;
  crypto::Hash256 id{};
  std::optional<std::uint32_t> height;  // confirmed at
  // Counts up over all transactions. A child can only be accepted once its parent is stored, so
  // ascending order puts parents first.
  std::uint64_t order = 0;               // arrival
  bool coinbase = false;
};

// A block's height is its index in Impl::blocks and is not stored.
struct Block {
  crypto::Hash256 hash{};
  std::vector<crypto::Hash256> txids;
};

}  // namespace

struct FakeEsplora::Impl {
  mutable Mutex mu;
  // Entries are never erased, and std::map does not move its nodes, so pointers to entries stay
  // valid while others are added.
  std::map<crypto::Hash256, Entry> txs VORL_GUARDED_BY(mu);
  // Maps each spent output to its spender. Mempool spends count too, which is how a second spend
  // is refused before any block is mined.
  std::map<Key, crypto::Hash256> spent_by VORL_GUARDED_BY(mu);
  std::vector<Block> blocks VORL_GUARDED_BY(mu);
  std::vector<crypto::Hash256> accepted VORL_GUARDED_BY(mu);  // through POST /tx
  std::vector<Key> faucet_coins VORL_GUARDED_BY(mu);  // confirmed, unspent
  std::uint64_t next_order VORL_GUARDED_BY(mu) = 0;
  std::chrono::milliseconds delay VORL_GUARDED_BY(mu) = std::chrono::milliseconds::zero();
  // Used up from the front, one for each broadcast over HTTP; once it is empty, broadcasts are
  // answered normally.
  std::vector<LostAnswer> lost_broadcast_answers VORL_GUARDED_BY(mu);
  std::function<void(const nlohmann::json&)> journal VORL_GUARDED_BY(mu);
  bool endless_history VORL_GUARDED_BY(mu) = false;
  std::size_t refusal_padding VORL_GUARDED_BY(mu) = 0;
  // Numbers the made-up transactions of the endless history, so that no page repeats an id.
  std::uint64_t invented VORL_GUARDED_BY(mu) = 0;
  // Host names in lower case and without port, the form in which serve compares them.
  std::set<std::string> down VORL_GUARDED_BY(mu);
  // One entry per request, as method, space, host and path, for example "GET
  // esplora-primary.test/testnet/api/blocks/tip/height".
  std::vector<std::string> seen VORL_GUARDED_BY(mu);
  crypto::SecureBytes faucet_secret;
  Bytes faucet_script;
  Bytes faucet_pubkey;

  // Last: it serves with the members above, so it starts after them and stops before them.
  std::unique_ptr<LoopbackServer> server;

  Impl() {
    // The faucet's key is the hash of this label without its closing NUL, so every run has the
    // same faucet address.
    const char kLabel[] = "vorl fake esplora faucet";
    const crypto::Hash256 secret =
        crypto::sha256(std::span(reinterpret_cast<const std::uint8_t*>(kLabel), sizeof kLabel - 1));
    faucet_secret = crypto::SecureBytes(secret.data(), secret.size());
    auto pub = public_key_of(secret);
    faucet_pubkey = pub->serialize_compressed();
    // This must be set before the genesis block is added, because add_block recognises the
    // faucet's coins by comparing scripts with it.
    faucet_script = *script_pubkey_of(*p2wpkh_address(*pub));
    // Genesis: a coinbase of 100 x 50 BTC to the faucet, so that funds never wait for blocks.
    Transaction cb = coinbase_tx(0, std::vector<TxOut>(100, TxOut{kSubsidy, faucet_script}));
    add_block({std::move(cb)});
    // Up to this point nothing else can reach the object, which is why the constructor fills
    // guarded members without locking. Once the server runs, requests may arrive.
    server = std::make_unique<LoopbackServer>([this](std::shared_ptr<tcp::socket> s) { return serve(std::move(s)); });
  }

  static Transaction coinbase_tx(std::uint32_t height, std::vector<TxOut> outputs) {
    Transaction tx;
    tx.version = 2;
    TxIn in;
    in.prevout.txid = crypto::Hash256{};
    // An all-zero txid with this index is Bitcoin's mark for an input that spends nothing.
    in.prevout.vout = 0xffffffffu;
    ScriptBuilder b;
    b.number(height).number(0x766f726c);  // height (BIP-34) and a tag, so coinbases differ
    in.script_sig = b.take();
    tx.inputs.push_back(std::move(in));
    tx.outputs = std::move(outputs);
    return tx;
  }

  // Genesis has height 0. The subtraction needs at least one block, which holds once the
  // constructor has added it.
  std::uint32_t tip() const VORL_REQUIRES(mu) { return static_cast<std::uint32_t>(blocks.size() - 1); }

  // Confirms `mined` (a coinbase first) in a new block. Called with mu held.
  void add_block(std::vector<Transaction> mined) VORL_REQUIRES(mu) {
    // The new height is the number of blocks so far, so this is read before the block is appended.
    const auto height = static_cast<std::uint32_t>(blocks.size());
    Block block;
    Bytes header;
    // The hashed bytes are the previous block's hash followed by the txids, so a block's hash
    // depends on the whole chain below it. Genesis has no previous hash.
    if (!blocks.empty()) header.assign(blocks.back().hash.begin(), blocks.back().hash.end());
    for (std::size_t i = 0; i < mined.size(); ++i) {
      const crypto::Hash256 id = txid(mined[i]);
      header.insert(header.end(), id.begin(), id.end());
      block.txids.push_back(id);
      auto it = txs.find(id);
      if (it == txs.end()) {
        // A transaction not stored yet is entered here, and the first of the block is marked as
        // its coinbase. Those from the mempool are found instead, and their spends were noted when
        // they were accepted.
        Entry e{mined[i], id, height, next_order++, i == 0};
        for (const auto& in : mined[i].inputs) {
          // A coinbase input names no real output, so it must not be noted as a spend.
          if (i > 0) spent_by[{in.prevout.txid, in.prevout.vout}] = id;
        }
        it = txs.emplace(id, std::move(e)).first;
      }
      it->second.height = height;
      for (std::uint32_t v = 0; v < mined[i].outputs.size(); ++v) {
        // This also picks up the change of earlier fundings, so the faucet can spend it again once
        // it is mined.
        if (mined[i].outputs[v].script_pubkey == faucet_script) faucet_coins.push_back({id, v});
      }
    }
    block.hash = crypto::sha256d(header);
    blocks.push_back(std::move(block));
  }

  // Returns copies and removes nothing: the transactions leave the mempool when add_block gives
  // them a height.
  std::vector<Transaction> take_mempool() VORL_REQUIRES(mu) {
    std::vector<const Entry*> pool;
    for (const auto& [id, e] : txs)
      if (!e.height) pool.push_back(&e);
    // Arrival order keeps a parent ahead of a child that spends it within the same block.
    std::sort(pool.begin(), pool.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
    std::vector<Transaction> out;
    for (const Entry* e : pool) out.push_back(e->tx);
    return out;
  }

  // The lookups throw on a missing output and the subtraction would wrap if the outputs exceeded
  // the inputs. Neither happens for a stored transaction, since submit_locked refuses both cases.
  std::uint64_t fee_of(const Entry& e) const VORL_REQUIRES(mu) {
    if (e.coinbase) return 0;
    std::uint64_t in = 0, out = 0;
    for (const auto& i : e.tx.inputs) in += txs.at(i.prevout.txid).tx.outputs.at(i.prevout.vout).value;
    for (const auto& o : e.tx.outputs) out += o.value;
    return in - out;
  }

  // Null means an unknown transaction or an index beyond its outputs. A result says nothing about
  // whether the output is already spent, so submit_locked also looks in spent_by.
  const TxOut* prevout(const TxIn& in) const VORL_REQUIRES(mu) {
    auto it = txs.find(in.prevout.txid);
    if (it == txs.end() || in.prevout.vout >= it->second.tx.outputs.size()) return nullptr;
    return &it->second.tx.outputs[in.prevout.vout];
  }

  nlohmann::json status_json(const Entry& e) const VORL_REQUIRES(mu) {
    nlohmann::json s = {{"confirmed", e.height.has_value()}};
    if (e.height) {
      s["block_height"] = *e.height;
      s["block_hash"] = txid_hex(blocks[*e.height].hash);
      // Blocks are ten minutes apart by height, not by the clock: height 3 gives 1700000000 +
      // 1800.
      s["block_time"] = 1700000000 + 600 * *e.height;
    }
    return s;
  }

  nlohmann::json output_json(const TxOut& o) const VORL_REQUIRES(mu) {
    nlohmann::json j = {{"scriptpubkey", crypto::hex_encode(o.script_pubkey)}, {"value", o.value}};
    if (auto a = address_of(o.script_pubkey)) j["scriptpubkey_address"] = *a;
    return j;
  }

  nlohmann::json tx_json(const Entry& e) const VORL_REQUIRES(mu) {
    nlohmann::json vin = nlohmann::json::array();
    for (const auto& in : e.tx.inputs) {
      nlohmann::json witness = nlohmann::json::array();
      for (const auto& w : in.witness) witness.push_back(crypto::hex_encode(w));
      nlohmann::json j = {{"txid", txid_hex(in.prevout.txid)},
                          {"vout", in.prevout.vout},
                          {"prevout", nullptr},
                          {"scriptsig", crypto::hex_encode(in.script_sig)},
                          {"witness", witness},
                          {"is_coinbase", e.coinbase},
                          {"sequence", in.sequence}};
      // For a coinbase the field stays null, because there is no output to describe.
      if (!e.coinbase) {
        if (const TxOut* p = prevout(in)) j["prevout"] = output_json(*p);
      }
      vin.push_back(std::move(j));
    }
    nlohmann::json vout = nlohmann::json::array();
    for (const auto& o : e.tx.outputs) vout.push_back(output_json(o));
    return {{"txid", txid_hex(e.id)},
            {"version", e.tx.version},
            {"locktime", e.tx.lock_time},
            {"vin", vin},
            {"vout", vout},
            {"size", serialize(e.tx).size()},
            {"weight", weight(e.tx)},
            {"fee", fee_of(e)},
            {"status", status_json(e)}};
  }

  // The history of `script`: mempool newest first, then confirmed newest first.
  std::pair<std::vector<const Entry*>, std::vector<const Entry*>> history(const Bytes& script) const VORL_REQUIRES(mu) {
    std::vector<const Entry*> pool, chain;
    for (const auto& [id, e] : txs) {
      // An entry belongs to the history if it pays the script or spends an output that paid it. It
      // is listed once, however many of its inputs and outputs match.
      bool touches = std::any_of(e.tx.outputs.begin(), e.tx.outputs.end(),
                                 [&](const TxOut& o) { return o.script_pubkey == script; });
      if (!touches && !e.coinbase) {
        touches = std::any_of(e.tx.inputs.begin(), e.tx.inputs.end(), [&](const TxIn& in) VORL_REQUIRES(mu) {
          const TxOut* p = prevout(in);
          return p != nullptr && p->script_pubkey == script;
        });
      }
      if (touches) (e.height ? chain : pool).push_back(&e);
    }
    // Orders by height and then by arrival, both descending. Within the mempool list all heights
    // are empty, so arrival alone decides.
    auto newest = [](const Entry* a, const Entry* b) {
      if (a->height != b->height) return a->height.value_or(UINT32_MAX) > b->height.value_or(UINT32_MAX);
      return a->order > b->order;
    };
    std::sort(pool.begin(), pool.end(), newest);
    std::sort(chain.begin(), chain.end(), newest);
    return {pool, chain};
  }

  // Confirmations of the output `in` spends, as a node counts them for the next block: the tip
  // minus its block's height plus one; 0 while it waits in the mempool.
  std::uint32_t confirmations(const TxIn& in) const VORL_REQUIRES(mu) {
    const auto& height = txs.at(in.prevout.txid).height;
    // With the tip at 10, an output of block 8 has 10 - 8 + 1 = 3 confirmations and one of block
    // 10 has 1.
    return height ? tip() - *height + 1 : 0;
  }

  // BIP-68, as a node applies it to a transaction for the next block: on a version-2 (or later)
  // transaction, every input that has not set the disable flag waits for as many confirmations
  // of the output it spends as its sequence asks. Time-based locks need the chain's median
  // times, which the stand-in does not keep: such a transaction is refused rather than let
  // through unchecked.
  Status check_relative_locks(const Transaction& tx) const VORL_REQUIRES(mu) {
    if (tx.version < 2) return {};
    for (const auto& in : tx.inputs) {
      // The disable flag is tested first, because the other bits mean nothing when it is set; a
      // final sequence, such as the faucet's, passes here.
      if (in.sequence & kSequenceLockDisable) continue;
      if (in.sequence & kSequenceLockTypeTime) return fail("non-BIP68-final (time-based lock not supported here)");
      // A sequence of 3 on an output of block 8 is refused while the tip is at 9 (2 confirmations)
      // and accepted from tip 10 on.
      if ((in.sequence & kSequenceLockMask) > confirmations(in)) return fail("non-BIP68-final");
    }
    return {};
  }

  // Checks a transaction as a node would and puts it in the mempool. All writes come after the
  // last check, so a refusal leaves the state as it was. The caller notes the broadcast or the
  // funding in the journal.
  Result<std::string> submit_locked(const Transaction& tx) VORL_REQUIRES(mu) {
    const crypto::Hash256 id = txid(tx);
    if (tx.inputs.empty()) return fail("bad-txns-vin-empty");
    if (tx.outputs.empty()) return fail("bad-txns-vout-empty");
    if (txs.contains(id)) return fail("txn-already-known");
    // Catches an output named twice within this transaction. spent_by cannot show that, as it is
    // filled only at the end.
    std::set<Key> used;
    std::uint64_t in_sum = 0, out_sum = 0;
    for (const auto& in : tx.inputs) {
      const Key k{in.prevout.txid, in.prevout.vout};
      if (!used.insert(k).second) return fail("bad-txns-inputs-duplicate");
      const TxOut* p = prevout(in);
      if (p == nullptr || spent_by.contains(k)) return fail("bad-txns-inputs-missingorspent");
      in_sum += p->value;
    }
    for (const auto& o : tx.outputs) {
      // As a node: no output, and no sum of them, above all the coins there will ever be (which
      // also keeps the sum below from wrapping round).
      if (o.value > kMaxMoney) return fail("bad-txns-vout-toolarge");
      if (o.value < dust_threshold(o.script_pubkey)) return fail("dust");
      out_sum += o.value;
      if (out_sum > kMaxMoney) return fail("bad-txns-txouttotal-toolarge");
    }
    // Equal sums pass, so a transaction without a fee is accepted.
    if (in_sum < out_sum) return fail("bad-txns-in-belowout");
    if (auto ok = check_relative_locks(tx); !ok) return fail(std::move(ok.error()));
    for (std::size_t i = 0; i < tx.inputs.size(); ++i) {
      // The first loop found every previous output, so the pointer is not null. Script and value
      // are both passed because a segwit signature commits to the amount spent.
      const TxOut* p = prevout(tx.inputs[i]);
      if (auto ok = check_witness_input(tx, i, p->script_pubkey, p->value); !ok) {
        return fail("mandatory-script-verify-flag-failed (" + ok.error().text() + ")");
      }
    }
    for (const auto& in : tx.inputs) spent_by[{in.prevout.txid, in.prevout.vout}] = id;
    // Stored without a height, the transaction waits in the mempool until a block includes it.
    txs.emplace(id, Entry{tx, id, std::nullopt, next_order++, false});
    return txid_hex(id);
  }

  // The callback runs with mu held, so it must not call methods of the FakeEsplora that take the
  // lock.
  void record(const nlohmann::json& change) VORL_REQUIRES(mu) {
    if (journal) journal(change);
  }

  // Mines `n` blocks paying `coinbase_address` (the faucet when empty or unreadable). Called with mu held.
  void mine_blocks(std::uint64_t n, const std::string& coinbase_address) VORL_REQUIRES(mu) {
    Bytes payout = faucet_script;
    if (!coinbase_address.empty()) {
      if (auto s = testnet_script(coinbase_address)) payout = *s;
    }
    // The first block takes the whole mempool; the following ones hold only their coinbase.
    for (std::uint64_t i = 0; i < n; ++i) mine_locked(i == 0 ? take_mempool() : std::vector<Transaction>{}, payout);
    // One entry stands for all n blocks, with the address as it was given, so that a replay makes
    // the same choice of payout.
    record({{"mine", {{"blocks", n}, {"address", coinbase_address}}}});
  }

  // Pays an address from one faucet coin with a signed P2WPKH transaction. It passes through
  // submit_locked, so the payment meets the same checks as a wallet's: an amount below the dust
  // threshold is refused, for instance.
  Result<std::string> fund_locked(const std::string& address, std::uint64_t sats, bool confirm) VORL_REQUIRES(mu) {
    auto script = testnet_script(address);
    if (!script) return fail(script.error());
    auto coin = std::find_if(faucet_coins.begin(), faucet_coins.end(), [&](const Key& k) VORL_REQUIRES(mu) {
      // The coin must cover the amount, the fee and at least 294 satoshis of change, so that the
      // change is not refused as dust. Paying 100000 takes a coin of at least 100794.
      return !spent_by.contains(k) && txs.at(k.first).tx.outputs[k.second].value >= sats + kFaucetFee + 294;
    });
    if (coin == faucet_coins.end()) return fail("faucet vide");
    // The outpoint is copied before the erase, which invalidates the iterator.
    const Key k = *coin;
    faucet_coins.erase(coin);
    const std::uint64_t value = txs.at(k.first).tx.outputs[k.second].value;
    Transaction tx;
    tx.version = 2;
    tx.inputs.push_back(TxIn{OutPoint{k.first, k.second}, {}, kSequenceFinal, {}});
    tx.outputs.push_back(TxOut{sats, *script});
    // The change goes back to the faucet and becomes one of its coins again only when a block
    // confirms it.
    tx.outputs.push_back(TxOut{value - sats - kFaucetFee, faucet_script});
    std::array<std::uint8_t, 20> kh{};
    const auto h = crypto::hash160(faucet_pubkey);
    std::copy(h.begin(), h.end(), kh.begin());
    // The BIP-143 digest covers the value of the coin spent, and the outputs must be complete
    // before it is taken.
    auto digest = bip143_sighash(tx, 0, p2wpkh_script_code(kh), value, SIGHASH_ALL);
    auto sig = sign_der(std::span<const std::uint8_t>(faucet_secret.data(), faucet_secret.size()), *digest);
    // In the witness the signature ends with its hash type byte, the same type the digest was made
    // with.
    sig->push_back(SIGHASH_ALL);
    tx.inputs[0].witness = {*sig, faucet_pubkey};
    auto id = submit_locked(tx);
    if (!id) return id;
    // The block holds this transaction alone and leaves the rest of the mempool waiting. That is
    // possible because faucet coins are confirmed, so no parent can be left behind.
    if (confirm) mine_locked({tx}, faucet_script);
    // The mining just above makes no entry of its own; the confirm flag lets a replay repeat both
    // steps from this one.
    record({{"fund", {{"address", address}, {"sats", sats}, {"confirm", confirm}}}});
    return id;
  }

  void mine_locked(std::vector<Transaction> included, const Bytes& payout) VORL_REQUIRES(mu) {
    std::uint64_t fees = 0;
    // The included transactions must be stored already, since their fees are worked out from the
    // stored entries. The coinbase then pays the subsidy plus these fees.
    for (const auto& t : included) fees += fee_of(txs.at(txid(t)));
    std::vector<Transaction> block{
        coinbase_tx(static_cast<std::uint32_t>(blocks.size()), {TxOut{kSubsidy + fees, payout}})};
    for (auto& t : included) block.push_back(std::move(t));
    add_block(std::move(block));
  }

  struct Answer {
    int status = 200;
    std::string body;
    std::string type = "application/json";
  };

  Answer text(int status, std::string body) { return {status, std::move(body), "text/plain"}; }

  // Routes one request. Called with mu held.
  Answer route(const std::string& method, std::string path, const std::string& body) VORL_REQUIRES(mu) {
    // Cuts everything up to "/api" when it is a whole path segment: "/testnet/api/tx" becomes
    // "/tx", while "/apiary" stays as it is. Paths without it work too, which submit and replay
    // use.
    if (auto at = path.find("/api"); at != std::string::npos && (at + 4 == path.size() || path[at + 4] == '/')) {
      path = path.substr(at + 4);
    }
    std::vector<std::string> parts;
    // Splits after the leading slash, so "/blocks/tip/height" gives three parts. An empty path
    // gives none and ends in a 404, and a trailing slash adds an empty last part.
    for (std::size_t pos = 1; pos <= path.size();) {
      auto next = path.find('/', pos);
      if (next == std::string::npos) next = path.size();
      parts.push_back(path.substr(pos, next - pos));
      pos = next + 1;
    }
    const std::size_t n = parts.size();
    if (method == "POST" && path == "/tx") {
      // Trailing line ends and spaces are dropped. For a body of nothing else, npos + 1 wraps to 0
      // and leaves an empty text.
      auto bytes = crypto::hex_decode(std::string_view(body).substr(0, body.find_last_not_of("\r\n ") + 1));
      if (!bytes) return text(400, "sendrawtransaction RPC error: {\"code\":-22,\"message\":\"TX decode failed\"}");
      auto tx = deserialize(*bytes);
      if (!tx) return text(400, "sendrawtransaction RPC error: {\"code\":-22,\"message\":\"TX decode failed\"}");
      auto r = submit_locked(*tx);
      if (!r) {
        return text(400, "sendrawtransaction RPC error: {\"code\":-26,\"message\":\"" + r.error().text() + "\"}" +
                             std::string(refusal_padding, 'x'));
      }
      // Only broadcasts are listed here; the faucet's payments call submit_locked directly and do
      // not appear.
      accepted.push_back(txid(*tx));
      record({{"tx", crypto::hex_encode(*bytes)}});
      return text(200, *r);
    }
    if (method == "POST" && path == "/dev/btc/fund") {
      // Parsing without exceptions turns bad JSON into a value that is not an object, so the test
      // below refuses it. That test looks for each key before it reads it.
      auto j = nlohmann::json::parse(body, nullptr, false);
      if (!j.is_object() || !j.contains("address") || !j["address"].is_string() || !j.contains("sats") ||
          !j["sats"].is_number_unsigned()) {
        return text(400, "attendu {\"address\":\"tb1...\",\"sats\":N}");
      }
      auto r = fund_locked(j["address"].get<std::string>(), j["sats"].get<std::uint64_t>(), true);
      if (!r) return text(400, r.error().text());
      return {200, nlohmann::json{{"txid", *r}}.dump()};
    }
    if (method == "POST" && path == "/dev/btc/mine") {
      auto j = nlohmann::json::parse(body, nullptr, false);
      if (!j.is_object() || !j.contains("blocks") || !j["blocks"].is_number_unsigned() ||
          j["blocks"].get<std::uint64_t>() > 1000) {
        return text(400, "attendu {\"blocks\":N}");
      }
      mine_blocks(j["blocks"].get<std::uint64_t>(), "");
      return {200, nlohmann::json{{"height", tip()}}.dump()};
    }
    // The POST routes are all above, so from here on only reads are served.
    if (method != "GET") return text(404, "Not Found");
    if (n == 3 && parts[0] == "blocks" && parts[1] == "tip" && parts[2] == "height")
      return text(200, std::to_string(tip()));
    if (n == 3 && parts[0] == "blocks" && parts[1] == "tip" && parts[2] == "hash")
      return text(200, txid_hex(blocks.back().hash));
    if (n >= 2 && parts[0] == "tx") {
      auto id = parse_txid_hex(parts[1]);
      if (!id) return text(400, "Invalid hex string");
      auto it = txs.find(*id);
      if (it == txs.end()) return text(404, "Transaction not found");
      if (n == 2) return {200, tx_json(it->second).dump()};
      if (n == 3 && parts[2] == "status") return {200, status_json(it->second).dump()};
      if (n == 3 && parts[2] == "hex") return text(200, crypto::hex_encode(serialize(it->second.tx)));
      return text(404, "Not Found");
    }
    if (n >= 2 && parts[0] == "address") {
      auto script = testnet_script(parts[1]);
      if (!script) return text(400, "Invalid Bitcoin address");
      // Replaces only the combined and the confirmed history; the mempool list, the counts and the
      // unspent outputs remain the real ones.
      if (endless_history && n >= 3 && parts[2] == "txs" && (n == 3 || parts[3] == "chain")) {
        // A full page of confirmed transactions never seen before, each paying the address.
        nlohmann::json a = nlohmann::json::array();
        for (std::size_t i = 0; i < kPage; ++i) {
          // The hash of a running number serves as txid. Each page is full, so a client that reads
          // on until a short page finds no end and has to stop by a limit of its own.
          const std::uint64_t k = invented++;
          const auto id = crypto::sha256(std::span(reinterpret_cast<const std::uint8_t*>(&k), sizeof k));
          a.push_back(
              {{"txid", txid_hex(id)},
               {"vin",
                {{{"txid", txid_hex(crypto::sha256(id))}, {"vout", 0}, {"is_coinbase", false}, {"witness", nullptr}}}},
               {"vout", {{{"scriptpubkey", crypto::hex_encode(*script)}, {"value", 1000}}}},
               {"status", {{"confirmed", true}, {"block_height", 1}}}});
        }
        return {200, a.dump()};
      }
      auto [pool, chain] = history(*script);
      auto list = [&](auto first, auto last) VORL_REQUIRES(mu) {
        nlohmann::json a = nlohmann::json::array();
        for (auto it = first; it != last; ++it) a.push_back(tx_json(**it));
        return a;
      };
      if (n == 2) {
        return {200, nlohmann::json{{"address", parts[1]},
                                    {"chain_stats", {{"tx_count", chain.size()}}},
                                    {"mempool_stats", {{"tx_count", pool.size()}}}}
                         .dump()};
      }
      if (n == 3 && parts[2] == "txs") {
        // Waiting transactions come first, up to 50, then up to 25 confirmed ones. Older ones are
        // reached through the "chain" route with the last txid received.
        auto a = list(pool.begin(), pool.begin() + std::min(pool.size(), kMempoolPage));
        for (auto& t : list(chain.begin(), chain.begin() + std::min(chain.size(), kPage))) a.push_back(std::move(t));
        return {200, a.dump()};
      }
      if (n == 4 && parts[2] == "txs" && parts[3] == "mempool") {
        return {200, list(pool.begin(), pool.begin() + std::min(pool.size(), kMempoolPage)).dump()};
      }
      if ((n == 4 || n == 5) && parts[2] == "txs" && parts[3] == "chain") {
        std::size_t from = 0;
        if (n == 5) {
          auto last = parse_txid_hex(parts[4]);
          if (!last) return text(400, "Invalid hex string");
          auto at = std::find_if(chain.begin(), chain.end(), [&](const Entry* e) { return e->id == *last; });
          // The page starts after the named transaction. With 60 confirmed, the id at index 24
          // gives 25 to 49, and the id at index 49 gives the last 10. An id outside this history
          // gives an empty page instead of starting over.
          from = at == chain.end() ? chain.size() : static_cast<std::size_t>(at - chain.begin()) + 1;
        }
        const std::size_t to = std::min(chain.size(), from + kPage);
        return {200, list(chain.begin() + from, chain.begin() + to).dump()};
      }
      if (n == 3 && parts[2] == "utxo") {
        nlohmann::json a = nlohmann::json::array();
        // Both lists are newest first, so reading them backwards lists the outputs from the oldest
        // to the newest, confirmed ones first.
        std::vector<const Entry*> all(chain.rbegin(), chain.rend());
        all.insert(all.end(), pool.rbegin(), pool.rend());
        for (const Entry* e : all) {
          for (std::uint32_t v = 0; v < e->tx.outputs.size(); ++v) {
            // An output disappears from the list as soon as a spend of it is accepted, even before
            // a block confirms that spend.
            if (e->tx.outputs[v].script_pubkey != *script || spent_by.contains({e->id, v})) continue;
            a.push_back({{"txid", txid_hex(e->id)},
                         {"vout", v},
                         {"status", status_json(*e)},
                         {"value", e->tx.outputs[v].value}});
          }
        }
        return {200, a.dump()};
      }
    }
    return text(404, "Not Found");
  }

  // Handles one request per connection: reads it, notes it, waits if a delay is set, routes it and
  // closes. Every early co_return leaves the client without an answer.
  asio::awaitable<void> serve(std::shared_ptr<tcp::socket> s) {
    std::string data;
    auto [ec, n] = co_await asio::async_read_until(*s, asio::dynamic_buffer(data, kMaxRequest), "\r\n\r\n", use_tuple);
    if (ec) co_return;
    const std::string head = data.substr(0, n);
    // Header names are matched in lower case. The copy has the same length as the original, and
    // the method and path are taken from the original because their case matters.
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t length = 0;
    if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
      // 17 is the length of the text searched for, line break included; strtoul skips the space
      // that follows.
      length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
      if (length > kMaxRequest) co_return;
    }
    // The read up to the blank line may already have brought part or all of the body, so only the
    // missing bytes are awaited. Waiting for the full length would hang.
    if (data.size() < n + length) {
      std::string more(n + length - data.size(), '\0');
      auto [rec, rn] = co_await asio::async_read(*s, asio::buffer(more), use_tuple);
      if (rec) co_return;
      data += more.substr(0, rn);
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    const auto sp1 = line.find(' ');
    const auto sp2 = line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) co_return;
    const std::string method = line.substr(0, sp1);
    const std::string path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string host;
    if (auto at = lower.find("\r\nhost:"); at != std::string::npos) {
      // The search starts past the line break that opens the match; otherwise it would find that
      // one again.
      auto end = lower.find("\r\n", at + 2);
      host = lower.substr(at + 7, end - at - 7);
      host.erase(0, host.find_first_not_of(' '));
      if (auto colon = host.find(':'); colon != std::string::npos) host.resize(colon);
    }
    std::chrono::milliseconds wait;
    {
      // The lock is taken in two short scopes and never held across a co_await, so a delayed
      // answer does not block other requests or the test's own calls.
      MutexLock l(mu);
      seen.push_back(method + " " + host + path);
      if (down.contains(host)) co_return;  // closes without an answer
      wait = delay;
    }
    if (wait.count() > 0) {
      asio::steady_timer timer(s->get_executor(), wait);
      co_await timer.async_wait(use_tuple);
    }
    Answer a;
    std::optional<LostAnswer> lost;
    {
      MutexLock l(mu);
      // Takes the next planned loss for a broadcast only; other requests pass without using one
      // up.
      if (method == "POST" && path.ends_with("/tx") && !lost_broadcast_answers.empty()) {
        lost = lost_broadcast_answers.front();
        lost_broadcast_answers.erase(lost_broadcast_answers.begin());
      }
      // Here the transaction is never looked at. With the other kinds it is routed below, and so
      // possibly accepted, while the client gets no usable answer.
      if (lost == LostAnswer::Unhandled) co_return;  // closes without an answer
      a = route(method, path, data.substr(n, length));
    }
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + reason_phrase(a.status) +
                      "\r\nContent-Type: " + a.type + "\r\nContent-Length: " + std::to_string(a.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + a.body;
    if (lost == LostAnswer::Dropped) out.clear();
    // Removes half the body and one byte more, so the answer is always shorter than its
    // Content-Length: of a 64-character txid, 31 characters arrive.
    if (lost == LostAnswer::Cut) out.resize(out.size() - a.body.size() / 2 - 1);
    if (lost == LostAnswer::Garbled) out = "HTTP/1.1 2\x01\x02 garbled\r\n\r\n";
    // The result is dropped because the client may have gone; the socket is closed either way.
    auto [wec, wn] = co_await asio::async_write(*s, asio::buffer(out), use_tuple);
    (void)wec;
    (void)wn;
    std::error_code ignored;
    s->shutdown(tcp::socket::shutdown_both, ignored);
    s->close(ignored);
  }
};

FakeEsplora::FakeEsplora() : impl_(std::make_unique<Impl>()) {}
// Stops serving while Impl is still whole, before its members are destroyed.
FakeEsplora::~FakeEsplora() { stop(); }

std::uint16_t FakeEsplora::port() const { return impl_->server->port(); }

Result<std::string> FakeEsplora::fund(const std::string& address, std::uint64_t sats, bool confirm) {
  MutexLock l(impl_->mu);
  return impl_->fund_locked(address, sats, confirm);
}

void FakeEsplora::mine(unsigned blocks, const std::string& coinbase_address) {
  MutexLock l(impl_->mu);
  impl_->mine_blocks(blocks, coinbase_address);
}

// Broadcasts as POST /tx does, with the same list and journal entry, but without passing through
// serve: delays, hosts that are down, planned losses and the request log do not apply. The error
// is the full refusal text.
Result<std::string> FakeEsplora::submit(const std::string& hex) {
  MutexLock l(impl_->mu);
  auto a = impl_->route("POST", "/tx", hex);
  if (a.status != 200) return fail(a.body);
  return a.body;
}

std::uint32_t FakeEsplora::tip_height() const {
  MutexLock l(impl_->mu);
  return impl_->tip();
}

// A malformed id and an unknown one both give nullopt.
std::optional<Transaction> FakeEsplora::transaction(const std::string& id) const {
  auto h = parse_txid_hex(id);
  if (!h) return std::nullopt;
  MutexLock l(impl_->mu);
  auto it = impl_->txs.find(*h);
  if (it == impl_->txs.end()) return std::nullopt;
  return it->second.tx;
}

std::vector<Transaction> FakeEsplora::broadcasts() const {
  MutexLock l(impl_->mu);
  std::vector<Transaction> out;
  // Copies the transactions in the order they were accepted. The lookup cannot miss, since entries
  // are never erased.
  for (const auto& id : impl_->accepted) out.push_back(impl_->txs.at(id).tx);
  return out;
}

void FakeEsplora::pad_refusals(std::size_t n) {
  MutexLock l(impl_->mu);
  impl_->refusal_padding = n;
}

void FakeEsplora::set_endless_history(bool endless) {
  MutexLock l(impl_->mu);
  impl_->endless_history = endless;
}

void FakeEsplora::set_journal(std::function<void(const nlohmann::json&)> journal) {
  MutexLock l(impl_->mu);
  impl_->journal = std::move(journal);
}

// Applies one journal entry through the same code that wrote it. A journal already set would
// therefore record the change again, so one that is being read back should be set afterwards.
// False means a malformed entry or a change that was refused.
bool FakeEsplora::replay(const nlohmann::json& change) {
  MutexLock l(impl_->mu);
  if (!change.is_object() || change.size() != 1) return false;
  if (auto f = change.find("fund"); f != change.end()) {
    // A missing key reads as null and fails the type test, so the conversions below do not throw.
    if (!f->is_object() || !f->value("address", nlohmann::json()).is_string() ||
        !f->value("sats", nlohmann::json()).is_number_unsigned() || !f->value("confirm", nlohmann::json()).is_boolean())
      return false;
    return impl_
        ->fund_locked((*f)["address"].get<std::string>(), (*f)["sats"].get<std::uint64_t>(),
                      (*f)["confirm"].get<bool>())
        .has_value();
  }
  if (auto m = change.find("mine"); m != change.end()) {
    if (!m->is_object() || !m->value("blocks", nlohmann::json()).is_number_unsigned() ||
        !m->value("address", nlohmann::json()).is_string())
      return false;
    impl_->mine_blocks((*m)["blocks"].get<std::uint64_t>(), (*m)["address"].get<std::string>());
    return true;
  }
  if (auto t = change.find("tx"); t != change.end()) {
    if (!t->is_string()) return false;
    return impl_->route("POST", "/tx", t->get<std::string>()).status == 200;
  }
  return false;
}

void FakeEsplora::lose_broadcast_answers(std::vector<LostAnswer> how) {
  MutexLock l(impl_->mu);
  // Replaces whatever was still planned; an empty list brings normal answers back.
  impl_->lost_broadcast_answers = std::move(how);
}

void FakeEsplora::set_delay(std::chrono::milliseconds d) {
  MutexLock l(impl_->mu);
  impl_->delay = d;
}

void FakeEsplora::set_down(const std::string& host, bool is_down) {
  std::string h = host;
  // Lower case is needed because serve compares the request's host in that form; a name kept in
  // capitals would never match.
  for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  MutexLock l(impl_->mu);
  if (is_down) impl_->down.insert(h);
  else impl_->down.erase(h);
}

std::vector<std::string> FakeEsplora::requests() const {
  MutexLock l(impl_->mu);
  return impl_->seen;
}

void FakeEsplora::clear_requests() {
  MutexLock l(impl_->mu);
  impl_->seen.clear();
}

void FakeEsplora::stop() {
  // May run twice, once from a test that cuts the service and again from the destructor.
  if (impl_->server) impl_->server->stop();
}

}  // namespace vorl::fake
