// The development node's chain: accepted transactions wait in a mempool until the next block,
// blocks pay their coinbase to a miner's address, every 10th block draws the lottery, and the
// answers of the node's read requests follow it.
//
// With a data folder the chain lives on disk too, as JSON lines in "chain.jsonl" appended with
// the durable append (a line is on disk before the request that made it is answered):
//   {"tx":TRANSACTION}                                       accepted, waits for a block
//   {"block":H,"timestamp":T,"coinbase":TX|null,"payouts":[TX...]}
//                                                            block H: its coinbase, then every
//                                                            waiting transaction, then payouts
// Opening replays the file, so a restarted node has the chain and the mempool it had.
//
// Thread-safety: every member may be called from any thread (one lock inside).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "base/result.h"
#include "devnet/ledger_state.h"
#include "ledger/records.h"

namespace vorl::devnet {

class Chain {
 public:
  // A chain in memory only.
  Chain() = default;
  // The chain stored in `folder` (created 0700 when missing), read back from its file. Fails
  // with a readable text when the folder cannot be made or a stored line cannot be read (a last
  // line cut short by a crash is not one: it never counted).
  [[nodiscard]] static Result<std::unique_ptr<Chain>> open(const std::filesystem::path& folder);

  // Judges `tx` (validate.h) and, when it is good, stores it and keeps it for the next block.
  // The refusal's reason otherwise; nothing changes then.
  [[nodiscard]] Status submit(const ledger::Transaction& tx);

  // Makes `blocks` blocks, the first holding every waiting transaction; each pays a coinbase of
  // 50 VORL to "COINBASE_" + `address` unless `address` is empty. A block whose height is a
  // multiple of 10 draws, among the tickets for it, the winner of the whole reserve, paid as
  // "JACKPOT_" + the player's address. Returns the new height, or the disk's error text.
  [[nodiscard]] Result<std::uint64_t> mine(unsigned blocks, const std::string& address);

  // GET "/all_transactions": [{"height","timestamp","transaction"}...] in chain order. Made
  // once per change of the chain and shared by every answer until the next change: on a long
  // chain the text is hundreds of megabytes.
  [[nodiscard]] std::shared_ptr<const std::string> all_transactions() const;
  // GET "/all_transactions?from_height=H": the entries of that list whose "height" is at least
  // `from_height`, in the same order.
  [[nodiscard]] std::string transactions_from(std::uint64_t from_height) const;
  // The same answer without its copy, when those entries are the list's last ones (heights
  // never go down): all_transactions() and where in it they begin (the answer is "[" then the
  // text from there). nullopt otherwise.
  [[nodiscard]] std::optional<std::pair<std::shared_ptr<const std::string>, std::size_t>> transactions_tail(
      std::uint64_t from_height) const;
  [[nodiscard]] std::uint64_t height() const;
  [[nodiscard]] std::uint64_t supply() const;
  [[nodiscard]] std::uint64_t jackpot() const;
  [[nodiscard]] std::size_t mempool_size() const;
  // Up to `count` distinct Dilithium3 public keys seen on the chain, drawn at random.
  [[nodiscard]] std::vector<std::string> decoys(std::size_t count) const;

 private:
  // Appends `line` (without its line feed) to the store; a no-op without one.
  [[nodiscard]] Status store(const std::string& line) VORL_REQUIRES(mu_);
  // Applies a stored line; false when it is not one.
  [[nodiscard]] bool replay(std::string_view line) VORL_REQUIRES(mu_);
  void add_entry(const ledger::Transaction& tx, std::uint64_t height, std::int64_t timestamp) VORL_REQUIRES(mu_);
  void make_block(std::uint64_t height, std::int64_t timestamp, const std::optional<ledger::Transaction>& coinbase,
                  const std::vector<ledger::Transaction>& payouts) VORL_REQUIRES(mu_);

  mutable Mutex mu_;
  std::optional<std::filesystem::path> file_ VORL_GUARDED_BY(mu_);
  LedgerState state_ VORL_GUARDED_BY(mu_);
  std::vector<ledger::Transaction> mempool_ VORL_GUARDED_BY(mu_);
  std::vector<std::string> entries_ VORL_GUARDED_BY(mu_);  // each ledger entry's JSON text
  std::vector<std::uint64_t> entry_heights_ VORL_GUARDED_BY(mu_);  // each entry's "height"
  // entries_ as one list; null after a change
  mutable std::shared_ptr<const std::string> ledger_text_ VORL_GUARDED_BY(mu_);
};

}  // namespace vorl::devnet
