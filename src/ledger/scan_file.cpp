/*
 * Turns the state of a ledger scan into one encrypted file in the wallet directory and back. On
 * saving, record() flattens a ScanResume through a Writer and seal_scan_file() encrypts the bytes
 * under a key derived from the wallet's Kyber secret. On loading, open_scan_file() decrypts and
 * read_record() parses with a Reader, checking sections against those read before them. The record
 * has no field tags, so each write function and its read function must keep the same order and
 * widths. A failure at any step of loading gives nullopt, not a partly filled state.
 */
#include "ledger/scan_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <variant>

#include "base/durable_file.h"
#include "base/regular_file.h"
#include "crypto/aes_gcm.h"
#include "crypto/blake3.h"
#include "crypto/hex.h"
#include "crypto/hkdf.h"
#include "crypto/mlkem/mlkem768.h"
#include "crypto/random.h"
#include "crypto/wipe.h"
#include "ledger/ledger_list.h"
#include "vault/wallet_dir.h"

namespace vorl::ledger {
namespace {

// A file of an earlier format (the same name, another version) does not open: it is read again
// from the node, never trusted.
constexpr std::string_view kMagic = "VSCAN4";
// Goes into the key derivation, so changing it gives another key and existing files no longer
// decrypt, even with kMagic unchanged.
constexpr std::string_view kKeyInfo = "vorl scan file v4";

// The record: little-endian integers, texts as their length then their bytes. The entries are
// kept as the scan read them (type, outputs, fee: what balance, history and coin selection
// read), not as the node's text, most of which is the rings of their inputs.
class Writer {
 public:
  explicit Writer(std::size_t reserve) { out_.reserve(reserve); }
  void u64(std::uint64_t v) {
    // Lowest byte first, whatever the machine's own order: 0x0102 becomes 02 01 and six zero
    // bytes.
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void text(std::string_view s) {
    u64(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  // A mutable reference, so that record() can move the buffer out instead of copying it.
  std::vector<std::uint8_t>& out() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

// Walks the decrypted record. at_ never passes in_.size(), because every method checks what is
// left before it advances; the subtraction in_.size() - at_ therefore cannot wrap. After a false
// the position may lie in the middle of a value, so callers give up the whole record.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  bool u64(std::uint64_t* v) {
    if (in_.size() - at_ < 8) return false;
    *v = 0;
    for (int i = 0; i < 8; ++i) *v |= static_cast<std::uint64_t>(in_[at_ + i]) << (8 * i);
    at_ += 8;
    return true;
  }
  // 32-bit values take the full eight bytes in the record; one above UINT32_MAX is refused rather
  // than cut down.
  bool u32(std::uint32_t* v) {
    std::uint64_t w = 0;
    if (!u64(&w) || w > UINT32_MAX) return false;
    *v = static_cast<std::uint32_t>(w);
    return true;
  }
  bool text(std::string* s) {
    std::uint64_t n = 0;
    // The length is compared with what is left, not added to at_: a length near 2^64 would wrap
    // the sum and pass.
    if (!u64(&n) || n > in_.size() - at_) return false;
    s->assign(reinterpret_cast<const char*>(in_.data() + at_), n);
    at_ += n;
    return true;
  }
  bool bytes(std::span<std::uint8_t> b) {
    if (in_.size() - at_ < b.size()) return false;
    std::memcpy(b.data(), in_.data() + at_, b.size());
    at_ += b.size();
    return true;
  }
  // A count of items each at least `min_bytes` long: never more than what is left could hold.
  bool count(std::uint64_t* n, std::size_t min_bytes) { return u64(n) && *n <= (in_.size() - at_) / min_bytes; }
  [[nodiscard]] bool at_end() const { return at_ == in_.size(); }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

// The variant's index is the tag in the file, so the order of the alternatives in TransactionType
// is part of the format: reordering them would make read_type() build another kind from the same
// number. Coinbase and Standard have no data and write the index alone.
void write_type(Writer& w, const TransactionType& type) {
  w.u64(type.index());
  std::visit(
      [&w](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, tx_type::HTLCLock>) {
          w.text(t.hash);
          w.u64(t.timeout_block);
        } else if constexpr (std::is_same_v<T, tx_type::HTLCClaim>) {
          w.text(t.secret);
        } else if constexpr (std::is_same_v<T, tx_type::HTLCRefund>) {
          w.text(t.hash);
        } else if constexpr (std::is_same_v<T, tx_type::DexSettlement>) {
          w.u64(t.clearing_price_sats);
          w.u64(t.total_volume_flames);
          w.text(t.swaps.dump());
        } else if constexpr (std::is_same_v<T, tx_type::HTLCLottery>) {
          w.u64(t.target_block);
          w.text(t.player_pubkey);
        } else if constexpr (std::is_same_v<T, tx_type::LotteryPayout>) {
          w.u64(t.target_block);
          w.text(t.winner_pubkey);
        }
      },
      type);
}

// The case numbers mirror the variant order that write_type() stores, and each case reads its
// fields in the order written there. *type is assigned only once all fields of the kind have been
// read.
bool read_type(Reader& rd, TransactionType* type) {
  std::uint64_t index = 0;
  if (!rd.u64(&index)) return false;
  switch (index) {
    case 0: *type = tx_type::Coinbase{}; return true;
    case 1: *type = tx_type::Standard{}; return true;
    case 2: {
      tx_type::HTLCLock t;
      if (!rd.text(&t.hash) || !rd.u64(&t.timeout_block)) return false;
      *type = std::move(t);
      return true;
    }
    case 3: {
      tx_type::HTLCClaim t;
      if (!rd.text(&t.secret)) return false;
      *type = std::move(t);
      return true;
    }
    case 4: {
      tx_type::HTLCRefund t;
      if (!rd.text(&t.hash)) return false;
      *type = std::move(t);
      return true;
    }
    case 5: {
      tx_type::DexSettlement t;
      std::string swaps;
      if (!rd.u64(&t.clearing_price_sats) || !rd.u64(&t.total_volume_flames) || !rd.text(&swaps)) return false;
      // With exceptions switched off, broken text gives a discarded value instead of a throw. That
      // value is not an array, so the next check refuses it along with valid JSON of another
      // shape.
      t.swaps = Json::parse(swaps, nullptr, false);
      if (!t.swaps.is_array()) return false;
      *type = std::move(t);
      return true;
    }
    case 6: {
      tx_type::HTLCLottery t;
      if (!rd.u64(&t.target_block) || !rd.text(&t.player_pubkey)) return false;
      *type = std::move(t);
      return true;
    }
    case 7: {
      tx_type::LotteryPayout t;
      if (!rd.u64(&t.target_block) || !rd.text(&t.winner_pubkey)) return false;
      *type = std::move(t);
      return true;
    }
    default: return false;
  }
}

// An entry as the scan keeps it: its inputs and signature are never read back (they are left
// empty by the scan's reading).
void write_entry(Writer& w, const LedgerEntry& e) {
  const Transaction& tx = *e.transaction;
  w.u64(e.height);
  // The cast keeps the bits of a negative time: -1 is stored as 2^64 - 1 and read_entry() casts it
  // back to -1.
  w.u64(static_cast<std::uint64_t>(e.timestamp));
  write_type(w, tx.tx_type);
  w.u64(tx.fee);
  w.u64(tx.outputs.size());
  for (const TransactionOutput& o : tx.outputs) {
    w.text(o.stealth_address);
    w.text(o.kyber_capsule);
    w.text(o.aes_vault);
    w.bytes(o.lattice_commitment.a_matrix_seed);
    w.u64(o.lattice_commitment.t_vector.size());
    for (std::uint32_t v : o.lattice_commitment.t_vector) w.u64(v);
  }
}

// Fills a local transaction and moves it into the entry at the end, so e->transaction is set only
// on success; the height may already be written when this returns false.
bool read_entry(Reader& rd, LedgerEntry* e) {
  std::uint64_t timestamp = 0, n = 0;
  Transaction tx;
  // The smallest output takes 64 bytes: three text lengths (24), the seed (32) and the value count
  // (8). With 640 bytes left a count of 11 is refused, so the resize below stays in proportion to
  // the file's size.
  if (!rd.u64(&e->height) || !rd.u64(&timestamp) || !read_type(rd, &tx.tx_type) || !rd.u64(&tx.fee) ||
      !rd.count(&n, 3 * 8 + 32 + 8)) {
    return false;
  }
  e->timestamp = static_cast<std::int64_t>(timestamp);
  tx.outputs.resize(n);
  for (TransactionOutput& o : tx.outputs) {
    std::uint64_t values = 0;
    if (!rd.text(&o.stealth_address) || !rd.text(&o.kyber_capsule) || !rd.text(&o.aes_vault) ||
        !rd.bytes(o.lattice_commitment.a_matrix_seed) || !rd.count(&values, 8)) {
      return false;
    }
    o.lattice_commitment.t_vector.resize(values);
    for (std::uint32_t& v : o.lattice_commitment.t_vector)
      if (!rd.u32(&v)) return false;
  }
  e->transaction = std::move(tx);
  return true;
}

// A contract element as contract_entry() keeps it: the entry as above, then what is left of each
// input.
void write_contract(Writer& w, const LedgerEntry& e) {
  write_entry(w, e);
  w.u64(e.transaction->inputs.size());
  for (const TransactionInput& in : e.transaction->inputs) {
    w.text(in.pq_ring_signature.key_image);
    w.bytes(in.commitment.a_matrix_seed);
    w.u64(in.commitment.t_vector.size());
    for (std::uint32_t v : in.commitment.t_vector) w.u64(v);
    w.u64(in.source_height);
  }
}

// The checks depend on their order: the type can be looked at only after read_entry() has set the
// transaction. An input takes at least 56 bytes: key image length, seed, value count and source
// height.
bool read_contract(Reader& rd, LedgerEntry* e) {
  std::uint64_t n = 0;
  if (!read_entry(rd, e) || !is_contract_type(e->transaction->tx_type) || !rd.count(&n, 8 + 32 + 8 + 8)) return false;
  // Only the key image, commitment and source height of each input are filled; its ring members
  // and the rest of its signature stay empty, as write_contract() does not store them.
  e->transaction->inputs.resize(n);
  for (TransactionInput& in : e->transaction->inputs) {
    std::uint64_t values = 0;
    if (!rd.text(&in.pq_ring_signature.key_image) || !rd.bytes(in.commitment.a_matrix_seed) || !rd.count(&values, 8))
      return false;
    in.commitment.t_vector.resize(values);
    for (std::uint32_t& v : in.commitment.t_vector)
      if (!rd.u32(&v)) return false;
    if (!rd.u64(&in.source_height)) return false;
  }
  return true;
}

// An estimate, not a bound. With four commitment values an output needs 96 bytes besides its texts
// (24 + 32 + 8 + 32), within the 128 allowed, and an input 88 besides its key image, within 96.
std::size_t entry_size_hint(const LedgerEntry& e) {
  std::size_t n = 128;
  for (const TransactionOutput& o : e.transaction->outputs)
    n += 128 + o.stealth_address.size() + o.kyber_capsule.size() + o.aes_vault.size();
  for (const TransactionInput& in : e.transaction->inputs) n += 96 + in.pq_ring_signature.key_image.size();
  return n;
}

// Sizes the Writer's buffer ahead. A low estimate costs a reallocation, not correctness. Some
// factors are exact: a hit is four integers (32 bytes), a run three integers and a digest (56).
std::size_t record_size_hint(const ScanResume& r) {
  std::size_t n = 1024 + 40 * r.ledger.key_image_digests.size() + 32 * r.seen.size() + 32 * r.ledger.hits.size() +
                  56 * r.spans.size() + 32 * r.open_digests.size();
  for (const LedgerEntry& e : r.ledger.entries) n += entry_size_hint(e);
  for (const LedgerEntry& e : r.ledger.contracts) n += entry_size_hint(e);
  return n;
}

// The order of sections matters to the reader: entries come before the hits that index them,
// prefix_elements before the runs that must add up to it, and the seen digests after the hits
// whose capsules they must contain. The node and the wallet's public key come first, so a record
// for another pair is refused before the rest is parsed.
std::vector<std::uint8_t> record(const ScanResume& r, std::string_view node, std::string_view own) {
  Writer w(record_size_hint(r));
  w.text(node);
  w.text(own);
  w.u64(r.last_height);
  w.u64(r.window_from);
  w.u64(r.window_elements);
  w.bytes(r.window_digest);
  w.u64(r.prefix_elements);
  w.u64(r.ledger.entries.size());
  for (const LedgerEntry& e : r.ledger.entries) write_entry(w, e);
  w.u64(r.ledger.hits.size());
  for (const ScanHit& h : r.ledger.hits) {  // spent_on_ledger is found again at every call
    w.u64(h.entry);
    w.u64(h.output);
    w.u64(h.match.amount);
    w.u64(h.match.kind == OwnedKind::Reward ? 0 : 1);
  }
  w.u64(r.ledger.key_image_digests.size());
  for (const ScanDigest& d : r.ledger.key_image_digests) w.bytes(d);
  w.u64(r.ledger.htlc_inputs.size());
  for (const HtlcInputImage& in : r.ledger.htlc_inputs) {
    w.u64(in.claim ? 1 : 0);
    w.text(in.middle);
    w.text(in.key_image);
  }
  w.u64(r.seen.size());
  for (const ScanDigest& d : r.seen) w.bytes(d);
  w.u64(r.spans.size());
  for (const ScanSpan& sp : r.spans) {
    w.u64(sp.from_height);
    w.u64(sp.to_height);
    w.u64(sp.elements);
    w.bytes(sp.digest);
  }
  w.u64(r.open_digests.size());
  for (const ScanDigest& d : r.open_digests) w.bytes(d);
  w.u64(r.audit_next);
  w.u64(r.ledger.contracts.size());
  for (const LedgerEntry& e : r.ledger.contracts) write_contract(w, e);
  // Moved, so no second copy of the plain record stays behind for seal_scan_file() to wipe.
  return std::move(w.out());
}

// Sorted and each once, as the scan keeps them.
bool read_digests(Reader& rd, std::vector<ScanDigest>* out) {
  std::uint64_t n = 0;
  if (!rd.count(&n, 32)) return false;
  out->resize(n);
  // Strictly rising order refuses duplicates and disorder in one comparison; an empty list passes.
  // read_record() relies on this order when it searches the seen digests.
  for (std::size_t i = 0; i < n; ++i)
    if (!rd.bytes((*out)[i]) || (i > 0 && !((*out)[i - 1] < (*out)[i]))) return false;
  return true;
}

// The runs: in the list's order over whole heights, every element read in one of them, the
// closed ones full, the last one ending at the last height and matching its element digests.
bool read_spans(Reader& rd, ScanResume* r) {
  std::uint64_t n = 0;
  if (!rd.count(&n, 3 * 8 + 32) || n == 0) return false;
  r->spans.resize(n);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ScanSpan& sp = r->spans[i];
    if (!rd.u64(&sp.from_height) || !rd.u64(&sp.to_height) || !rd.u64(&sp.elements) || !rd.bytes(sp.digest))
      return false;
    // total never exceeds prefix_elements, so the subtraction cannot wrap. With 10 elements in the
    // prefix and 7 already counted, a run of 3 passes and one of 4 fails.
    if (sp.from_height > sp.to_height || sp.elements == 0 || sp.elements > r->prefix_elements - total) return false;
    // Equality is refused too: two runs may not share a height, so a block's elements are not
    // split between them.
    if (i > 0 && sp.from_height <= r->spans[i - 1].to_height) return false;
    if (i + 1 < n && sp.elements < kSpanElements) return false;
    total += sp.elements;
  }
  const ScanSpan& last = r->spans.back();
  // The top blocks compared lie in the runs: nothing is read before the first.
  if (total != r->prefix_elements || last.to_height != r->last_height || r->window_from < r->spans.front().from_height)
    return false;
  // Element digests are stored for the last run alone, one for each of its elements. The closed
  // runs have just their combined digest.
  if (!rd.count(&n, 32) || n != last.elements) return false;
  r->open_digests.resize(n);
  for (ScanDigest& d : r->open_digests)
    if (!rd.bytes(d)) return false;
  return span_digest(r->open_digests) == last.digest;
}

std::optional<ScanResume> read_record(std::span<const std::uint8_t> plain, std::string_view node,
                                      std::string_view own) {
  Reader rd(plain);
  ScanResume r;
  std::string text;
  // One string serves for both comparisons; each value is checked before the next read overwrites
  // it.
  if (!rd.text(&text) || text != node || !rd.text(&text) || text != own) return std::nullopt;
  std::uint64_t n = 0;
  if (!rd.u64(&r.last_height) || !rd.u64(&r.window_from) || !rd.u64(&r.window_elements) || !rd.bytes(r.window_digest) ||
      !rd.u64(&r.prefix_elements)) {
    return std::nullopt;
  }
  // Requiring at least one window element also makes prefix_elements at least one, which fits
  // read_spans() demanding at least one run.
  if (r.window_from > r.last_height || r.window_elements == 0 || r.window_elements > r.prefix_elements)
    return std::nullopt;
  // Forty bytes is an entry without outputs whose type has no data: height, time, type index, fee
  // and output count.
  if (!rd.count(&n, 5 * 8)) return std::nullopt;
  r.ledger.entries.resize(n);
  for (LedgerEntry& e : r.ledger.entries) {
    // An entry of ours is a transaction from the part of the list already read.
    if (!read_entry(rd, &e) || e.height > r.last_height) return std::nullopt;
  }
  if (!rd.count(&n, 32)) return std::nullopt;
  std::vector<ScanDigest> capsules;
  for (std::uint64_t i = 0; i < n; ++i) {
    ScanHit h;
    std::uint64_t entry = 0, output = 0, kind = 0;
    if (!rd.u64(&entry) || !rd.u64(&output) || !rd.u64(&h.match.amount) || !rd.u64(&kind) || kind > 1)
      return std::nullopt;
    // Hits in ledger order, each entry holding at least one, every output counted once.
    if (entry >= r.ledger.entries.size() || (!r.ledger.hits.empty() && entry < r.ledger.hits.back().entry) ||
        (!r.ledger.hits.empty() && entry > r.ledger.hits.back().entry + 1) || (r.ledger.hits.empty() && entry != 0)) {
      return std::nullopt;
    }
    const auto& outs = r.ledger.entries[entry].transaction->outputs;
    if (output >= outs.size()) return std::nullopt;
    // The digest identifies the coin by its capsule, wherever it stands. This also catches the
    // same entry and output listed twice, which the order checks above let through.
    capsules.push_back(crypto::blake3(capsule_identity(outs[output].kyber_capsule)));
    h.entry = entry;
    h.output = output;
    h.match.kind = kind == 0 ? OwnedKind::Reward : OwnedKind::Sealed;
    r.ledger.hits.push_back(h);
  }
  // The hits start at entry 0 and advance by at most one, so reaching the last entry proves that
  // none lacks a hit. For three entries, 0, 0, 1, 2 passes and 0, 1 fails here; without hits there
  // must be no entries.
  if ((r.ledger.hits.empty() ? 0 : r.ledger.hits.back().entry + 1) != r.ledger.entries.size()) return std::nullopt;
  // Sorting serves two later steps: adjacent_find sees only neighbouring duplicates, and
  // std::includes needs both ranges sorted.
  std::sort(capsules.begin(), capsules.end());
  if (std::adjacent_find(capsules.begin(), capsules.end()) != capsules.end()) return std::nullopt;
  if (!read_digests(rd, &r.ledger.key_image_digests)) return std::nullopt;
  if (!rd.count(&n, 24)) return std::nullopt;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t claim = 0;
    HtlcInputImage in;
    if (!rd.u64(&claim) || claim > 1 || !rd.text(&in.middle) || !rd.text(&in.key_image)) return std::nullopt;
    in.claim = claim == 1;
    r.ledger.htlc_inputs.push_back(std::move(in));
  }
  if (!read_digests(rd, &r.seen)) return std::nullopt;
  // Every coin kept was seen (the seen ones beyond are those the spent file cannot hold).
  if (!std::includes(r.seen.begin(), r.seen.end(), capsules.begin(), capsules.end())) return std::nullopt;
  if (!read_spans(rd, &r) || !rd.u64(&r.audit_next)) return std::nullopt;
  // The contract elements of the part of the list read, in its order (its heights never go down).
  if (!rd.count(&n, 5 * 8 + 8)) return std::nullopt;
  r.ledger.contracts.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    LedgerEntry& e = r.ledger.contracts[i];
    if (!read_contract(rd, &e) || e.height > r.last_height || (i > 0 && e.height < r.ledger.contracts[i - 1].height))
      return std::nullopt;
  }
  // Bytes left over mean the record was not laid out as read here, so it is refused even though
  // every section parsed.
  if (!rd.at_end()) return std::nullopt;
  return r;
}

// A secret of any other length gives no key; this includes the empty vector that decode_secret()
// returns for an unusable one.
std::optional<std::array<std::uint8_t, 32>> file_key(std::span<const std::uint8_t> kyber_secret_key) {
  if (kyber_secret_key.size() != mlkem768::kSecretKeyBytes) return std::nullopt;
  return crypto::hkdf_sha256(kyber_secret_key, kKeyInfo);
}

// A result of the wrong length is wiped before it is dropped, since it may still hold part of the
// secret. The caller wipes a good one.
std::vector<std::uint8_t> decode_secret(std::string_view hex) {
  std::vector<std::uint8_t> bytes = crypto::hex_decode_prefix(hex);
  if (bytes.size() != mlkem768::kSecretKeyBytes) {
    crypto::secure_wipe(bytes);
    bytes.clear();
  }
  return bytes;
}

}  // namespace

// Returns the magic, then the nonce, then the sealed record, or an empty vector when the key or
// the encryption fails.
std::vector<std::uint8_t> seal_scan_file(const ScanResume& resume, std::string_view node,
                                         std::string_view own_public_hex,
                                         std::span<const std::uint8_t> kyber_secret_key) {
  auto key = file_key(kyber_secret_key);
  if (!key) return {};
  std::array<std::uint8_t, crypto::kGcmNonceBytes> nonce{};
  // The key is the same at every save, so the nonce has to be new each time: GCM loses its
  // protection when a nonce repeats under one key.
  crypto::random_bytes(nonce);
  std::vector<std::uint8_t> plain = record(resume, node, own_public_hex);
  auto sealed = crypto::aes256gcm_seal(*key, nonce, plain);
  // Both wipes come before the check of sealed, so the failing path leaves no key or plain record
  // in these buffers either.
  crypto::secure_wipe(key->data(), key->size());
  crypto::secure_wipe(plain);
  std::vector<std::uint8_t>().swap(plain);
  if (!sealed) return {};
  std::vector<std::uint8_t> file(kMagic.size() + nonce.size() + sealed->size());
  std::memcpy(file.data(), kMagic.data(), kMagic.size());
  std::memcpy(file.data() + kMagic.size(), nonce.data(), nonce.size());
  std::memcpy(file.data() + kMagic.size() + nonce.size(), sealed->data(), sealed->size());
  return file;
}

std::optional<ScanResume> open_scan_file(std::span<const std::uint8_t> file, std::string_view node,
                                         std::string_view own_public_hex,
                                         std::span<const std::uint8_t> kyber_secret_key) {
  // The length check comes first: memcmp and the subspans below would otherwise reach past the end
  // of a short file.
  if (file.size() < kMagic.size() + crypto::kGcmNonceBytes + crypto::kGcmTagBytes ||
      std::memcmp(file.data(), kMagic.data(), kMagic.size()) != 0) {
    return std::nullopt;
  }
  auto key = file_key(kyber_secret_key);
  if (!key) return std::nullopt;
  // GCM checks the tag over the sealed part, so altered bytes there or another wallet's key give
  // no plain text at all.
  auto plain = crypto::aes256gcm_open(*key, file.subspan(kMagic.size(), crypto::kGcmNonceBytes),
                                      file.subspan(kMagic.size() + crypto::kGcmNonceBytes));
  crypto::secure_wipe(key->data(), key->size());
  if (!plain) return std::nullopt;
  auto r = read_record(*plain, node, own_public_hex);
  // The parsed state holds its own copies of the texts, so the buffer can be wiped before
  // returning, whether parsing succeeded or not.
  crypto::secure_wipe(*plain);
  return r;
}

std::optional<ScanResume> load_scan_file(std::string_view node, std::string_view own_public_hex,
                                         std::string_view kyber_secret_hex) {
  const auto dir = vault::get_wallet_dir();
  if (!dir) return std::nullopt;
  std::vector<std::uint8_t> file;
  // A true result is the failure here. A missing wallet directory, an unreadable file and one that
  // does not open all look the same to the caller: nullopt.
  if (read_regular_file(*dir / vault::kScanFileName, kMaxScanFileBytes, file)) return std::nullopt;
  std::vector<std::uint8_t> secret = decode_secret(kyber_secret_hex);
  auto r = open_scan_file(file, node, own_public_hex, secret);
  crypto::secure_wipe(secret);
  return r;
}

void save_scan_file(const ScanResume& resume, std::string_view node, std::string_view own_public_hex,
                    std::string_view kyber_secret_hex) {
  const auto dir = vault::get_wallet_dir();
  if (!dir) return;
  std::vector<std::uint8_t> secret = decode_secret(kyber_secret_hex);
  const std::vector<std::uint8_t> file = seal_scan_file(resume, node, own_public_hex, secret);
  crypto::secure_wipe(secret);
  // Sealing failed; stopping here keeps an existing file from being replaced by an empty one.
  if (file.empty()) return;
  (void)replace_file_durably(*dir / vault::kScanFileName, std::span<const std::uint8_t>(file), kPrivateFileMode);
}

void discard_scan_file() {
  const auto dir = vault::get_wallet_dir();
  if (!dir) return;
  std::error_code ec;
  const std::filesystem::path p = *dir / vault::kScanFileName;
  // symlink_status looks at the name itself without following it, so a link whose target is gone
  // is still found, and remove deletes the link, not its target. Errors end up in ec and are not
  // reported.
  if (std::filesystem::exists(std::filesystem::symlink_status(p, ec))) std::filesystem::remove(p, ec);
}

}  // namespace vorl::ledger
