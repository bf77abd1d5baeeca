// A stand-in for an Esplora server on Bitcoin testnet, listening on 127.0.0.1 (an ephemeral
// port), reached through FakeSocks like the real servers through Tor. It keeps a small
// in-memory chain of real transactions: a faucet that funds addresses with signed P2WPKH
// payments, blocks mined on request, and a mempool that POST /tx feeds after checking that
// every input exists and is unspent, that relative locks are met as a node would check them for
// the next block (BIP-68 block-based sequence locks of version-2 transactions against the spent
// output's confirmations; time-based ones are refused as unsupported), and that every P2WPKH
// and P2WSH witness satisfies its output (signatures against their BIP-143 hashes, CSV against
// the input's sequence).
//
// Endpoints, under any base path ending in "/api" (or none): GET /address/A,
// /address/A/txs (mempool newest first, then the first 25 confirmed, newest first),
// /address/A/txs/chain[/LAST] (25 confirmed after LAST), /address/A/txs/mempool,
// /address/A/utxo, /tx/ID, /tx/ID/hex, /tx/ID/status, /blocks/tip/height, /blocks/tip/hash,
// POST /tx; and the development controls POST /dev/btc/fund {"address","sats"} (confirmed at
// once) and POST /dev/btc/mine {"blocks"}. Every answer closes its connection.
//
// Thread-safety: every public member may be called from any thread while the server runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "bitcoin/transaction.h"

namespace vorl::fake {

class FakeEsplora {
 public:
  FakeEsplora();  // a genesis block paying the faucet; starts listening at once
  ~FakeEsplora();
  FakeEsplora(const FakeEsplora&) = delete;
  FakeEsplora& operator=(const FakeEsplora&) = delete;

  [[nodiscard]] std::uint16_t port() const;

  // Pays `sats` from the faucet to `address` (a testnet address) in a signed transaction, put
  // in the mempool, and mined at once in a block of its own when `confirm`. Returns its txid
  // (display form). Fails for an address that is not a testnet address.
  [[nodiscard]] Result<std::string> fund(const std::string& address, std::uint64_t sats, bool confirm = true);
  // Mines `blocks` blocks; the first takes the whole mempool. Each coinbase pays 50 BTC plus the
  // fees to `coinbase_address` (the faucet when empty).
  void mine(unsigned blocks, const std::string& coinbase_address = "");

  // What POST /tx does: checks and adds to the mempool. The txid, or the refusal's text.
  [[nodiscard]] Result<std::string> submit(const std::string& hex);

  [[nodiscard]] std::uint32_t tip_height() const;
  // A transaction the stand-in knows, by display txid.
  [[nodiscard]] std::optional<bitcoin::Transaction> transaction(const std::string& txid) const;
  // Transactions accepted through POST /tx, in order.
  [[nodiscard]] std::vector<bitcoin::Transaction> broadcasts() const;

  // Appends `n` bytes ("x") to the text of every refusal of POST /tx, as a server that explains
  // itself at length (0: none).
  void pad_refusals(std::size_t n);

  // While `endless`, a hostile server: every /address/A/txs and /address/A/txs/chain[/LAST]
  // answers a full page (25) of confirmed transactions never listed before, each paying A, so
  // that every address looks used and every page has a next one.
  void set_endless_history(bool endless);

  // Every change of its chain as one JSON record, handed to `journal` (under the stand-in's
  // lock, in order) once made: {"fund":{"address","sats","confirm"}}, {"mine":{"blocks",
  // "address"}} ("" for the faucet), {"tx":HEX} (accepted through POST /tx). Every step is
  // deterministic (the faucet's key is fixed, signatures follow RFC 6979), so the same records
  // given in order to replay() on a fresh stand-in rebuild the same chain, txids included.
  // Replaying hands nothing to a journal set later. replay() is false for a record it cannot read
  // or whose change is refused.
  void set_journal(std::function<void(const nlohmann::json&)> journal);
  [[nodiscard]] bool replay(const nlohmann::json& change);

  // The next POSTs to /tx, one per element, are handled (accepted or refused as ever) but their
  // answer is lost on the way back: none at all (the connection closes), cut in its body, or
  // replaced by bytes that are no HTTP answer; or (Unhandled) the request is lost on its way in:
  // closed without being handled.
  enum class LostAnswer { Dropped, Cut, Garbled, Unhandled };
  void lose_broadcast_answers(std::vector<LostAnswer> how);

  // Waits `d` before every answer (0: none).
  void set_delay(std::chrono::milliseconds d);
  // While `down`, requests whose Host header names `host` are closed without an answer, as by
  // a server that is gone.
  void set_down(const std::string& host, bool down);

  // Every request answered or refused so far, as "METHOD HOST PATH" with the Host header's
  // name ("GET esplora.test/testnet/api/blocks/tip/height"), in arrival order; and a reset.
  [[nodiscard]] std::vector<std::string> requests() const;
  void clear_requests();

  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorl::fake
