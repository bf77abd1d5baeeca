/*
 * Converts transactions between JSON text and the ledger's structs. Reading goes from a Cursor
 * straight into the structs: read_record and read_array walk the syntax, the other readers nest on
 * them as the record itself nests, and the first false ends the whole read, leaving its
 * destination part filled. The same readers serve a full reading and a lighter one, where a null
 * destination means the value is checked but not kept. Writing builds a Json value through the
 * to_json overloads, then dumps it as compact text.
 */
#include "ledger/record_json.h"

#include <array>
#include <deque>
#include <type_traits>

#include "base/json_reader.h"

namespace vorl::ledger {
namespace ledger_json {
namespace {

// Reads an object whose members named in `names` are all required and may appear once each;
// `on(i)` reads the value of member i. Other members are skipped (their syntax checked).
template <std::size_t N, class F>
bool read_record(Cursor& c, const std::array<std::string_view, N>& names, F&& on) {
  // One bit of `seen` stands for one name, and the last test shifts 1u by N, which is undefined
  // for a 32-bit value when N is 32.
  static_assert(N < 32);
  if (!c.eat('{')) return false;
  std::uint32_t seen = 0;
  std::string scratch;
  if (!c.eat('}')) {
    for (;;) {
      std::string_view k;
      if (!c.key(&k, &scratch)) return false;
      std::size_t i = 0;
      while (i < N && names[i] != k) ++i;
      if (i == N) {
        if (!c.skip_value()) return false;
      } else {
        // A repeated member is refused instead of letting the last one win, so one text cannot be
        // read in two ways.
        if ((seen & (1u << i)) != 0) return false;
        seen |= 1u << i;
        // `on` must consume exactly the member's value, as the next character examined has to be
        // the comma or the closing brace.
        if (!on(i)) return false;
      }
      if (c.eat(',')) continue;
      if (!c.eat('}')) return false;
      break;
    }
  }
  // All N low bits must be set. With two names the full mask is (1 << 2) - 1 = 3; an object
  // holding only the second gives 2 and is refused, as is an empty object with 0.
  return seen == (1u << N) - 1;
}

// Reads an array, calling `item()` for each element.
template <class F>
bool read_array(Cursor& c, F&& item) {
  if (!c.eat('[')) return false;
  // The empty list is settled first, because the loop below demands at least one element.
  if (c.eat(']')) return true;
  for (;;) {
    if (!item()) return false;
    // After a comma another element is required, so in "[1,]" the bracket is handed to `item`,
    // which must refuse it.
    if (c.eat(',')) continue;
    return c.eat(']');
  }
}

// Fails both when there is no number at the cursor and when the number does not fit the type.
bool read_u64(Cursor& c, std::uint64_t* v) {
  Number n;
  return c.number(&n) && n.as_u64(v);
}

// A value opening with a quote is refused before c.number sees it, a test read_u64 does not make.
bool read_u32(Cursor& c, std::uint32_t* v) {
  if (c.peek() == '"') return false;
  Number n;
  return c.number(&n) && n.as_u32(v);
}

// The checking-only callers pass a null `s` straight through to c.string.
bool read_str(Cursor& c, std::string* s) { return c.string(s); }

// The list into `out`, or checked only when `out` is null.
bool read_u32_list(Cursor& c, std::vector<std::uint32_t>* out) {
  if (out != nullptr) out->clear();
  return read_array(c, [&] {
    std::uint32_t v = 0;
    if (!read_u32(c, &v)) return false;
    if (out != nullptr) out->push_back(v);
    return true;
  });
}

// Null is handed down to read_u32_list, so the rows are checked without being stored. The pointer
// to the newest row is used only until that row is read, before the next emplace_back can move the
// rows.
bool read_u32_lists(Cursor& c, std::vector<std::vector<std::uint32_t>>* out) {
  if (out != nullptr) out->clear();
  return read_array(c, [&] {
    if (out == nullptr) return read_u32_list(c, nullptr);
    out->emplace_back();
    return read_u32_list(c, &out->back());
  });
}

// Takes exactly 32 numbers from 0 to 255; `seed` must not be null.
bool read_seed(Cursor& c, std::array<std::uint8_t, 32>* seed) {
  std::size_t n = 0;
  return read_array(c,
                    [&] {
                      std::uint64_t v = 0;
                      // The count is tested before anything is stored, so a 33rd element is
                      // refused rather than written past the array. A value of 256 fails here too,
                      // while a list of 31 passes this line and fails the final n == 32.
                      if (n == 32 || !read_u64(c, &v) || v > 255) return false;
                      (*seed)[n++] = static_cast<std::uint8_t>(v);
                      return true;
                    }) &&
         n == 32;
}

// The commitment into `out`, or checked only when `out` is null.
bool read_commitment(Cursor& c, LWECommitment* out) {
  static constexpr std::array<std::string_view, 2> kNames = {"a_matrix_seed", "t_vector"};
  // Somewhere to put the bytes when `out` is null, since read_seed has no checking-only form.
  std::array<std::uint8_t, 32> seed{};
  return read_record(c, kNames, [&](std::size_t i) {
    if (i == 0) return read_seed(c, out != nullptr ? &out->a_matrix_seed : &seed);
    return read_u32_list(c, out != nullptr ? &out->t_vector : nullptr);
  });
}

// An output's record; `text(i)` reads its string member i (0 stealth_address, 1 kyber_capsule,
// 2 aes_vault), and the commitment goes into `commitment` (checked only when null).
template <class ReadText>
bool read_output_record(Cursor& c, LWECommitment* commitment, ReadText&& text) {
  // The first three names must stay the texts and the fourth the commitment: the index alone
  // decides which reader gets the value.
  static constexpr std::array<std::string_view, 4> kNames = {"stealth_address", "kyber_capsule", "aes_vault",
                                                             "lattice_commitment"};
  return read_record(c, kNames, [&](std::size_t i) { return i < 3 ? text(i) : read_commitment(c, commitment); });
}

bool read_output(Cursor& c, TransactionOutput* out) {
  // In the order of read_output_record's names; changing one list without the other would put
  // texts in the wrong fields.
  std::string* const texts[3] = {&out->stealth_address, &out->kyber_capsule, &out->aes_vault};
  return read_output_record(c, &out->lattice_commitment, [&](std::size_t i) { return read_str(c, texts[i]); });
}

// Leaves views, not copies: they hold only as long as the text under the cursor and `held` do. The
// commitment is checked and dropped.
bool read_output_text(Cursor& c, OutputText* out, std::deque<std::string>* held) {
  std::string_view* const texts[3] = {&out->stealth_address, &out->kyber_capsule, &out->aes_vault};
  return read_output_record(c, nullptr, [&](std::size_t i) {
    std::string decoded;
    if (!c.string_text(texts[i], &decoded)) return false;
    // A text that had to be decoded lives in a local string, so it is moved into `held` and the
    // view pointed there. A deque's emplace_back leaves earlier elements where they are, so
    // earlier views stay good; a vector could move them when it grows.
    if (!decoded.empty()) *texts[i] = held->emplace_back(std::move(decoded));
    return true;
  });
}

// The signature into `out`, or checked only when `out` is null (then its key image alone into
// `key_image` when that is not null).
bool read_signature(Cursor& c, PQLatticeRingSignature* out, std::string* key_image = nullptr) {
  // `key_image` is looked at only when `out` is null; with both null the whole signature is merely
  // checked.
  static constexpr std::array<std::string_view, 4> kNames = {"key_image", "c0", "z_responses", "p_keys"};
  return read_record(c, kNames, [&](std::size_t i) {
    switch (i) {
      case 0: return read_str(c, out != nullptr ? &out->key_image : key_image);
      case 1: return read_str(c, out != nullptr ? &out->c0 : nullptr);
      case 2: return read_u32_lists(c, out != nullptr ? &out->z_responses : nullptr);
      default: return read_u32_lists(c, out != nullptr ? &out->p_keys : nullptr);
    }
  });
}

// The input into `out`, or checked only when `out` is null (then its key image alone into
// `key_image` when that is not null).
bool read_input(Cursor& c, TransactionInput* out, std::string* key_image = nullptr) {
  static constexpr std::array<std::string_view, 4> kNames = {"pq_ring_inputs", "pq_ring_signature", "commitment",
                                                             "source_height"};
  // Receives the height when `out` is null, as read_u64 needs a destination.
  std::uint64_t height = 0;
  return read_record(c, kNames, [&](std::size_t i) {
    switch (i) {
      case 0:
        if (out != nullptr) out->pq_ring_inputs.clear();
        return read_array(c, [&] {
          if (out == nullptr) return read_str(c, nullptr);
          // The element is added first and read in place; if its reading fails it stays in the
          // list, which the caller must then discard.
          out->pq_ring_inputs.emplace_back();
          return read_str(c, &out->pq_ring_inputs.back());
        });
      case 1: return read_signature(c, out != nullptr ? &out->pq_ring_signature : nullptr, key_image);
      case 2: return read_commitment(c, out != nullptr ? &out->commitment : nullptr);
      default: return read_u64(c, out != nullptr ? &out->source_height : &height);
    }
  });
}

// A matched trade: six texts and two amounts, kept as a JSON object in declaration order.
bool read_swap(Cursor& c, Json* out) {
  // Positions 4 and 5 are the two amounts, read as numbers; the other six are texts. Reordering
  // the names means changing that test as well.
  static constexpr std::array<std::string_view, 8> kNames = {
      "buyer_btc_address",  "buyer_btc_pubkey", "seller_vorl_address", "seller_btc_pubkey",
      "vorl_amount_flames", "btc_amount_sats",  "htlc_secret",         "htlc_hash"};
  // Gathered by position because the text may give the members in another order; the object is
  // then filled in the order of kNames.
  std::array<Json, 8> values;
  const bool ok = read_record(c, kNames, [&](std::size_t i) {
    if (i == 4 || i == 5) {
      std::uint64_t v = 0;
      if (!read_u64(c, &v)) return false;
      values[i] = v;
      return true;
    }
    std::string s;
    if (!read_str(c, &s)) return false;
    values[i] = std::move(s);
    return true;
  });
  // Returning before the object is built leaves `*out` untouched on failure.
  if (!ok) return false;
  *out = Json::object();
  for (std::size_t i = 0; i < 8; ++i) (*out)[std::string(kNames[i])] = std::move(values[i]);
  return true;
}

// Reads what follows the variant's name. Each branch fills a local value and assigns `*out` only
// once that value has been read whole; an unknown name gives false.
bool read_variant_fields(Cursor& c, std::string_view name, TransactionType* out) {
  using namespace tx_type;
  if (name == "Coinbase" || name == "Standard") {
    // A unit variant in object form carries null.
    if (!c.null_literal()) return false;
    if (name == "Coinbase") *out = Coinbase{};
    else *out = Standard{};
    return true;
  }
  if (name == "HTLCLock") {
    HTLCLock v;
    static constexpr std::array<std::string_view, 2> kNames = {"hash", "timeout_block"};
    if (!read_record(c, kNames,
                     [&](std::size_t i) { return i == 0 ? read_str(c, &v.hash) : read_u64(c, &v.timeout_block); }))
      return false;
    *out = std::move(v);
    return true;
  }
  if (name == "HTLCClaim") {
    HTLCClaim v;
    static constexpr std::array<std::string_view, 1> kNames = {"secret"};
    if (!read_record(c, kNames, [&](std::size_t) { return read_str(c, &v.secret); })) return false;
    *out = std::move(v);
    return true;
  }
  if (name == "HTLCRefund") {
    HTLCRefund v;
    static constexpr std::array<std::string_view, 1> kNames = {"hash"};
    if (!read_record(c, kNames, [&](std::size_t) { return read_str(c, &v.hash); })) return false;
    *out = std::move(v);
    return true;
  }
  if (name == "DexSettlement") {
    DexSettlement v;
    static constexpr std::array<std::string_view, 3> kNames = {"clearing_price_sats", "total_volume_flames", "swaps"};
    if (!read_record(c, kNames, [&](std::size_t i) {
          if (i == 0) return read_u64(c, &v.clearing_price_sats);
          if (i == 1) return read_u64(c, &v.total_volume_flames);
          // Made an array before reading, so that an empty list is kept as [] and push_back has an
          // array to append to.
          v.swaps = Json::array();
          return read_array(c, [&] {
            Json s;
            if (!read_swap(c, &s)) return false;
            v.swaps.push_back(std::move(s));
            return true;
          });
        }))
      return false;
    *out = std::move(v);
    return true;
  }
  if (name == "HTLCLottery" || name == "LotteryPayout") {
    std::uint64_t target = 0;
    std::string key;
    // The two lottery variants share one shape, a block and a key, and differ only in the key's
    // member name, so the list is built at run time.
    const std::array<std::string_view, 2> names = {"target_block",
                                                   name == "HTLCLottery" ? "player_pubkey" : "winner_pubkey"};
    if (!read_record(c, names, [&](std::size_t i) { return i == 0 ? read_u64(c, &target) : read_str(c, &key); }))
      return false;
    if (name == "HTLCLottery") *out = HTLCLottery{target, std::move(key)};
    else *out = LotteryPayout{target, std::move(key)};
    return true;
  }
  return false;
}

// Takes both spellings of a variant: a bare string such as "Standard", or an object with one
// member such as {"HTLCClaim": {"secret": "..."}}. {"Standard": null} is accepted as well, while
// the bare string "HTLCLock" is refused because its data would be absent.
bool read_tx_type(Cursor& c, TransactionType* out) {
  if (c.peek() == '"') {
    std::string name;
    if (!c.string(&name)) return false;
    if (name == "Coinbase") *out = tx_type::Coinbase{};
    else if (name == "Standard") *out = tx_type::Standard{};
    else return false;  // unknown, or a variant that needs its data
    return true;
  }
  if (!c.eat('{')) return false;
  std::string scratch;
  std::string_view k;
  if (!c.key(&k, &scratch)) return false;
  const std::string name(k);
  if (!read_variant_fields(c, name, out)) return false;
  return c.eat('}');  // exactly one member
}

}  // namespace

namespace {

// A transaction's record into `out` (inputs and signature kept only with `keep_spending`;
// without it, the inputs' key images alone into `key_images` when that is not null);
// `output()` reads each element of its "outputs" list, in order.
template <class ReadOutput>
bool read_transaction_record(Cursor& c, Transaction* out, bool keep_spending, ReadOutput&& output,
                             std::vector<std::string>* key_images = nullptr) {
  static constexpr std::array<std::string_view, 5> kNames = {"tx_type", "inputs", "outputs", "fee",
                                                             "dilithium_signature"};
  // The lists are emptied so that a reused Transaction keeps nothing of its last reading. The type
  // and the fee need no reset: both members are required, so a successful read overwrites them.
  out->inputs.clear();
  out->outputs.clear();
  out->dilithium_signature.clear();
  if (key_images != nullptr) key_images->clear();
  return read_record(c, kNames, [&](std::size_t i) {
    switch (i) {
      case 0: return read_tx_type(c, &out->tx_type);
      case 1:
        if (key_images != nullptr) key_images->clear();  // a repeated member is refused anyway
        return read_array(c, [&] {
          // One entry is added for each input before it is read, so key_images[n] belongs to input
          // n. With `keep_spending` the list is only cleared, the images being in the inputs
          // themselves.
          if (!keep_spending) return read_input(c, nullptr, key_images ? &key_images->emplace_back() : nullptr);
          out->inputs.emplace_back();
          return read_input(c, &out->inputs.back());
        });
      case 2: return read_array(c, output);
      case 3: return read_u64(c, &out->fee);
      default: return read_str(c, keep_spending ? &out->dilithium_signature : nullptr);
    }
  });
}

}  // namespace

// On false `*out` may hold part of the transaction and must not be used. Text after the closing
// brace is left for the caller to judge.
bool read_transaction(Cursor& c, Transaction* out, bool keep_spending) {
  return read_transaction_record(c, out, keep_spending, [&] {
    out->outputs.emplace_back();
    return read_output(c, &out->outputs.back());
  });
}

// `outputs` is replaced at each call but `held` only grows, so one deque can serve a whole list of
// transactions and must outlive the views taken from them.
bool read_transaction_outputs(Cursor& c, std::vector<OutputText>* outputs, std::deque<std::string>* held,
                              TransactionSpends* spends) {
  outputs->clear();
  // Takes the type and the fee; its own output list stays empty because the callback below fills
  // `outputs` instead.
  Transaction rest;
  const bool read = read_transaction_record(
      c, &rest, false,
      [&] {
        outputs->emplace_back();
        return read_output_text(c, &outputs->back(), held);
      },
      spends != nullptr ? &spends->key_images : nullptr);
  // Done whether or not the read succeeded, so `*spends` means something only when true is
  // returned.
  if (spends != nullptr) spends->tx_type = std::move(rest.tx_type);
  return read;
}

}  // namespace ledger_json

namespace {

// Starting from an array makes an empty list come out as [] rather than null.
Json u32_lists(const std::vector<std::vector<std::uint32_t>>& v) {
  Json a = Json::array();
  for (const auto& row : v) a.push_back(row);
  return a;
}

}  // namespace

Json to_json(const LWECommitment& c) {
  Json j = Json::object();
  Json seed = Json::array();
  // Written as a list of 32 numbers, the form read_seed requires.
  for (std::uint8_t b : c.a_matrix_seed) seed.push_back(b);
  j["a_matrix_seed"] = std::move(seed);
  j["t_vector"] = c.t_vector;
  return j;
}

Json to_json(const TransactionOutput& o) {
  Json j = Json::object();
  j["stealth_address"] = o.stealth_address;
  j["kyber_capsule"] = o.kyber_capsule;
  j["aes_vault"] = o.aes_vault;
  j["lattice_commitment"] = to_json(o.lattice_commitment);
  return j;
}

Json to_json(const PQLatticeRingSignature& s) {
  Json j = Json::object();
  j["key_image"] = s.key_image;
  j["c0"] = s.c0;
  j["z_responses"] = u32_lists(s.z_responses);
  j["p_keys"] = u32_lists(s.p_keys);
  return j;
}

Json to_json(const TransactionInput& i) {
  Json j = Json::object();
  j["pq_ring_inputs"] = i.pq_ring_inputs;
  j["pq_ring_signature"] = to_json(i.pq_ring_signature);
  j["commitment"] = to_json(i.commitment);
  j["source_height"] = i.source_height;
  return j;
}

// Unit variants become bare strings and the others an object with one member, the two forms
// read_tx_type accepts.
Json to_json(const TransactionType& t) {
  using namespace tx_type;
  return std::visit(
      [](const auto& v) -> Json {
        using V = std::decay_t<decltype(v)>;
        Json fields = Json::object();
        if constexpr (std::is_same_v<V, Coinbase>) {
          return "Coinbase";
        } else if constexpr (std::is_same_v<V, Standard>) {
          return "Standard";
        } else if constexpr (std::is_same_v<V, HTLCLock>) {
          fields["hash"] = v.hash;
          fields["timeout_block"] = v.timeout_block;
          // The inner pair of a string and a value makes the library build an object, {"HTLCLock":
          // {...}}, not an array.
          return Json{{"HTLCLock", fields}};
        } else if constexpr (std::is_same_v<V, HTLCClaim>) {
          fields["secret"] = v.secret;
          return Json{{"HTLCClaim", fields}};
        } else if constexpr (std::is_same_v<V, HTLCRefund>) {
          fields["hash"] = v.hash;
          return Json{{"HTLCRefund", fields}};
        } else if constexpr (std::is_same_v<V, DexSettlement>) {
          fields["clearing_price_sats"] = v.clearing_price_sats;
          fields["total_volume_flames"] = v.total_volume_flames;
          fields["swaps"] = v.swaps;
          return Json{{"DexSettlement", fields}};
        } else if constexpr (std::is_same_v<V, HTLCLottery>) {
          fields["target_block"] = v.target_block;
          fields["player_pubkey"] = v.player_pubkey;
          return Json{{"HTLCLottery", fields}};
        } else {
          // Reached by LotteryPayout as the last case left. A new variant without its own branch
          // would land here too, and compile only if it had these two fields.
          fields["target_block"] = v.target_block;
          fields["winner_pubkey"] = v.winner_pubkey;
          return Json{{"LotteryPayout", fields}};
        }
      },
      t);
}

// The member names must match those of read_transaction_record, which requires all five.
Json to_json(const Transaction& tx) {
  Json j = Json::object();
  j["tx_type"] = to_json(tx.tx_type);
  Json inputs = Json::array();
  for (const auto& i : tx.inputs) inputs.push_back(to_json(i));
  j["inputs"] = std::move(inputs);
  Json outputs = Json::array();
  for (const auto& o : tx.outputs) outputs.push_back(to_json(o));
  j["outputs"] = std::move(outputs);
  j["fee"] = tx.fee;
  j["dilithium_signature"] = tx.dilithium_signature;
  return j;
}

Result<std::string> write_transaction(const Transaction& tx) {
  try {
    // Indent -1 gives one line without spaces, and non-ASCII characters stay as they are. In
    // strict mode a string that is not valid UTF-8 throws, which becomes the failed Result below.
    return to_json(tx).dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    return fail(json_reader::parse_error_text(e));
  }
}

std::optional<Transaction> read_transaction(std::string_view text) {
  ledger_json::Cursor c(text);
  Transaction tx;
  // Without the at_end test, a valid transaction followed by other text would be accepted.
  if (!ledger_json::read_transaction(c, &tx) || !c.at_end()) return std::nullopt;
  return tx;
}

std::optional<Transaction> read_transaction(const Json& value) {
  try {
    // Going through text applies the same rules as the other overload, though a repeated member
    // can no longer be seen in a parsed value. The explicit string_view selects the text overload,
    // since a std::string would convert to a JSON value as well; the temporary string lives until
    // the call returns.
    return read_transaction(std::string_view(value.dump(-1, ' ', false, Json::error_handler_t::strict)));
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// For the library's default type, whose objects sort their members by name; read_record accepts
// them in whatever order they come.
std::optional<Transaction> read_transaction(const nlohmann::json& value) {
  try {
    return read_transaction(std::string_view(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict)));
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace vorl::ledger
