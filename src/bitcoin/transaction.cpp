/*
 * Turns transactions into their wire bytes and back, and derives the txid and the sizes from those
 * bytes. Writing goes through the little-endian and CompactSize helpers; reading takes the same
 * field order through a Reader whose error flag, once set, stays set, so deserialize can read on
 * and test the flag at the end. The txid hashes the form without witnesses, so signing data held
 * there does not change it. Weight and virtual size come from serialising both forms.
 */
#include "bitcoin/transaction.h"

#include <algorithm>

#include "bitcoin/bitcoin_error.h"
#include "crypto/hex.h"

namespace vorl::bitcoin {
namespace {

template <class T>
void write_le(std::vector<std::uint8_t>& out, T v) {
  // Widening a negative number extends its sign, and the low bytes kept are its two's complement:
  // a version of -1 gives ff ff ff ff.
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
}

void write_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> b) {
  write_compact_size(out, b.size());
  out.insert(out.end(), b.begin(), b.end());
}

// A bounds-checked reader over the input; any overrun sets `bad` and yields zeros.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  bool bad() const { return bad_; }
  bool done() const { return pos_ == in_.size(); }
  // Returns 0 at the end of the input too. In deserialize that enters the marker branch, where the
  // flag read then overruns, yields 0 and is refused.
  std::uint8_t peek() const { return pos_ < in_.size() ? in_[pos_] : 0; }

  template <class T>
  T le() {
    std::uint64_t v = 0;
    if (!take(sizeof(T))) return 0;
    // take has already moved pos_ past the value, so its bytes are found by counting back from
    // pos_.
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{in_[pos_ - sizeof(T) + i]} << (8 * i);
    return static_cast<T>(v);
  }
  // Only the shortest encoding of a number is read, as Bitcoin nodes require: with a longer one
  // the same transaction would have two byte forms (and two txids for what it reads as).
  std::uint64_t compact() {
    const std::uint8_t first = le<std::uint8_t>();
    if (first < 0xfd) return first;
    std::uint64_t n = 0, least = 0;
    if (first == 0xfd) {
      n = le<std::uint16_t>(), least = 0xfd;
    } else if (first == 0xfe) {
      n = le<std::uint32_t>(), least = 0x10000;
    } else {
      n = le<std::uint64_t>(), least = 0x100000000;
    }
    // For example, fd 10 00 reads as 16, which fits in a single byte, so it is refused.
    if (n < least) bad_ = true;
    return bad_ ? 0 : n;
  }
  std::vector<std::uint8_t> bytes(std::uint64_t n) {
    if (!take(n)) return {};
    return {in_.begin() + static_cast<std::ptrdiff_t>(pos_ - n), in_.begin() + static_cast<std::ptrdiff_t>(pos_)};
  }
  std::vector<std::uint8_t> var_bytes() { return bytes(compact()); }
  // A count of items each at least `min_size` bytes long, refused when the rest cannot hold them
  // (so a forged count cannot make us allocate).
  std::uint64_t count(std::size_t min_size) {
    const std::uint64_t n = compact();
    // Dividing the remaining bytes avoids the overflow that multiplying n by min_size could cause.
    // With 100 bytes left and a minimum of 41, a count of 2 passes and 3 fails.
    if (n > (in_.size() - pos_) / std::max<std::size_t>(min_size, 1)) bad_ = true;
    return bad_ ? 0 : n;
  }

 private:
  bool take(std::uint64_t n) {
    // Compares n with what is left instead of adding it to pos_, so a huge length cannot wrap
    // round. This keeps pos_ within the input, which the subtractions here and in count rely on.
    if (bad_ || n > in_.size() - pos_) {
      bad_ = true;
      return false;
    }
    pos_ += n;
    return true;
  }
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  bool bad_ = false;
};

}  // namespace

bool Transaction::has_witness() const {
  return std::any_of(inputs.begin(), inputs.end(), [](const TxIn& in) { return !in.witness.empty(); });
}

void write_compact_size(std::vector<std::uint8_t>& out, std::uint64_t n) {
  // These limits mirror the least values that Reader::compact accepts: 252 is written as fc, 253
  // as fd fd 00.
  if (n < 0xfd) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else if (n <= 0xffff) {
    out.push_back(0xfd);
    write_le<std::uint16_t>(out, static_cast<std::uint16_t>(n));
  } else if (n <= 0xffffffff) {
    out.push_back(0xfe);
    write_le<std::uint32_t>(out, static_cast<std::uint32_t>(n));
  } else {
    out.push_back(0xff);
    write_le<std::uint64_t>(out, n);
  }
}

std::vector<std::uint8_t> serialize(const Transaction& tx, bool with_witness) {
  // Without any witness item the legacy form is written even when witnesses are asked for, as
  // deserialize refuses a segwit form whose stacks are all empty.
  const bool segwit = with_witness && tx.has_witness();
  std::vector<std::uint8_t> out;
  write_le<std::int32_t>(out, tx.version);
  if (segwit) {
    out.push_back(0x00);
    out.push_back(0x01);
  }
  write_compact_size(out, tx.inputs.size());
  for (const TxIn& in : tx.inputs) {
    out.insert(out.end(), in.prevout.txid.begin(), in.prevout.txid.end());
    write_le<std::uint32_t>(out, in.prevout.vout);
    write_bytes(out, in.script_sig);
    write_le<std::uint32_t>(out, in.sequence);
  }
  write_compact_size(out, tx.outputs.size());
  for (const TxOut& o : tx.outputs) {
    write_le<std::uint64_t>(out, o.value);
    write_bytes(out, o.script_pubkey);
  }
  if (segwit) {
    // Each input gets a stack count, a single 0 byte when its witness is empty, because the reader
    // matches stacks to inputs by position alone.
    for (const TxIn& in : tx.inputs) {
      write_compact_size(out, in.witness.size());
      for (const auto& item : in.witness) write_bytes(out, item);
    }
  }
  write_le<std::uint32_t>(out, tx.lock_time);
  return out;
}

Result<Transaction> deserialize(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  Transaction tx;
  tx.version = r.le<std::int32_t>();
  bool segwit = false;
  if (r.peek() == 0x00) {  // an empty input list cannot be followed by outputs: this is the marker
    (void)r.le<std::uint8_t>();
    if (r.le<std::uint8_t>() != 0x01) return fail(BitcoinError::BadTransaction);
    segwit = true;
  }
  // The smallest input has 41 bytes: txid 32, output index 4, empty script length 1, sequence 4.
  const std::uint64_t n_in = r.count(41);
  tx.inputs.resize(n_in);
  for (TxIn& in : tx.inputs) {
    const auto id = r.bytes(32);
    if (r.bad()) break;
    std::copy(id.begin(), id.end(), in.prevout.txid.begin());
    in.prevout.vout = r.le<std::uint32_t>();
    in.script_sig = r.var_bytes();
    in.sequence = r.le<std::uint32_t>();
  }
  // The smallest output has 9 bytes: value 8 and empty script length 1.
  const std::uint64_t n_out = r.count(9);
  tx.outputs.resize(n_out);
  for (TxOut& o : tx.outputs) {
    o.value = r.le<std::uint64_t>();
    o.script_pubkey = r.var_bytes();
  }
  if (segwit) {
    for (TxIn& in : tx.inputs) {
      const std::uint64_t items = r.count(1);
      for (std::uint64_t i = 0; i < items && !r.bad(); ++i) in.witness.push_back(r.var_bytes());
    }
    if (!tx.has_witness()) return fail(BitcoinError::BadTransaction);  // the segwit form needs a witness
  }
  tx.lock_time = r.le<std::uint32_t>();
  // The one check that covers the unchecked reads above; it also refuses bytes left after the lock
  // time.
  if (r.bad() || !r.done()) return fail(BitcoinError::BadTransaction);
  return tx;
}

crypto::Hash256 txid(const Transaction& tx) { return crypto::sha256d(serialize(tx, false)); }

std::string txid_hex(const crypto::Hash256& id) {
  crypto::Hash256 display = id;
  std::reverse(display.begin(), display.end());
  return crypto::hex_encode(display);
}

Result<crypto::Hash256> parse_txid_hex(std::string_view hex) {
  crypto::Hash256 id{};
  if (!crypto::hex_decode_into(hex, id)) return fail(BitcoinError::BadTxid);
  std::reverse(id.begin(), id.end());
  return id;
}

std::size_t weight(const Transaction& tx) { return serialize(tx, false).size() * 3 + serialize(tx, true).size(); }

// Adding 3 rounds up: 100 bytes without witness and 150 with it weigh 450, giving 453 / 4 = 113
// vbytes.
std::size_t vsize(const Transaction& tx) { return (weight(tx) + 3) / 4; }

}  // namespace vorl::bitcoin
