// generate_pro_wallet and the other Bitcoin-key commands, called through the registry as the page
// calls them.
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "app/registry.h"
#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "crypto/mlkem/mlkem768.h"
#include "fakes/node_over_tor.h"
#include "support/call_command.h"
#include "support/error_text.h"
#include "support/temp_home.h"
#include "support/vectors.h"

namespace vorl::app {
namespace {

using nlohmann::json;
using test::call_command;

// Drives the wallet and key commands through the registry and checks the records they answer with.
// One shared check fixes the shape of a key record; the tests then show that new wallets differ,
// that a phrase restores its whole record however it is typed, and that phrase_restores_keys
// recognises the records its phrase can rebuild. The remaining tests cover the contract address,
// the Lightning commands and the miner script.
bool is_lower_hex(const std::string& s) { return s.find_first_not_of("0123456789abcdef") == std::string::npos; }

// A failed ASSERT leaves this helper but not the test that called it, so a caller's own checks
// still run on a record with the wrong shape.
void expect_record_shape(const Json& keys) {
  ASSERT_TRUE(keys.is_object());
  // The members must come in this order, which works because Json keeps the order of insertion;
  // nlohmann's plain json would sort them by name.
  const char* order[] = {"mnemonic",        "btc_address",      "btc_pubkey_hex",       "vorl_address",
                         "master_seed_hex", "kyber_secret_hex", "dilithium_public_hex", "dilithium_secret_hex"};
  // Has to come before the loop: with exactly eight members the index into `order` cannot run past
  // its end.
  ASSERT_EQ(keys.size(), 8u);
  std::size_t i = 0;
  for (const auto& [name, value] : keys.items()) {
    EXPECT_EQ(name, order[i++]);
    ASSERT_TRUE(value.is_string());
  }
  // A testnet SegWit address for a single key has 42 characters: "tb1q" and 38 more.
  EXPECT_EQ(keys["btc_address"].get<std::string>().size(), 42u);
  EXPECT_TRUE(keys["btc_address"].get<std::string>().starts_with("tb1q"));
  // Sizes are in hex digits, two for a byte: 66 is a compressed public key of 33 bytes, 128 a
  // BIP-39 seed of 64 bytes, and 2368 an ML-KEM-768 public key of 1184 bytes.
  const struct {
    const char* member;
    std::size_t size;
  } hex_sizes[] = {{"btc_pubkey_hex", 66},     {"vorl_address", 2368},         {"master_seed_hex", 128},
                   {"kyber_secret_hex", 4800}, {"dilithium_public_hex", 3904}, {"dilithium_secret_hex", 8064}};
  for (const auto& h : hex_sizes) {
    const std::string v = keys[h.member];
    EXPECT_EQ(v.size(), h.size) << h.member;
    EXPECT_TRUE(is_lower_hex(v)) << h.member;
  }
}

TEST(GenerateWallet, NewWalletsShareNothing) {
  // A new wallet asks the node its height; here none is known, so it starts at 0 (its own test:
  // wallet_start_test.cpp).
  test::NodeOverTor env;
  env.node.set("GET", "/info", fake::HttpReply::ok("{}"));
  auto a = call_command("generate_pro_wallet", json::object());
  // A null phrase must act like a missing one and create a wallet, not be read as a phrase to
  // restore.
  auto b = call_command("generate_pro_wallet", json{{"phraseOption", nullptr}});
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  expect_record_shape(*a);
  expect_record_shape(*b);
  const std::string phrase = (*a)["mnemonic"];
  // 23 spaces separate 24 words, the BIP-39 length for 256 bits of entropy.
  EXPECT_EQ(std::count(phrase.begin(), phrase.end(), ' '), 23);
  // Goes through the whole record, so a single member shared by the two wallets, even a public
  // one, is a failure.
  for (const auto& [name, value] : a->items()) EXPECT_NE(value, (*b)[name]) << name;

  // A new wallet's phrase gives back the whole record, its VORL keys included.
  auto again = call_command("generate_pro_wallet", json{{"phraseOption", phrase}});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *a);
}

// Our own vectors: fixed phrases and the whole records they restore (checked once against an
// independent ML-KEM / Dilithium implementation by tests/crosscheck/seed_keys.mjs).
TEST(GenerateWallet, FixedPhrasesGiveTheirWholeRecord) {
  std::ifstream in(std::string(VORL_SOURCE_DIR) + "/tests/app/seed_keys_vectors.json");
  ASSERT_TRUE(in) << "tests/app/seed_keys_vectors.json is missing";
  const json file = json::parse(in);
  // Guards against a file with too few cases, with which the loop would pass while checking little
  // or nothing.
  ASSERT_GE(file["cases"].size(), 2u);
  for (const auto& c : file["cases"]) {
    SCOPED_TRACE(c["phrase"].get<std::string>());
    auto r = call_command("generate_pro_wallet", json{{"phraseOption", c["phrase"]}});
    ASSERT_TRUE(r) << r.error();
    expect_record_shape(*r);
    // Converted to plain json, so the comparison covers names and values and not the order of
    // members, which expect_record_shape has already checked.
    EXPECT_EQ(json(*r), c["record"]);
    EXPECT_EQ(call_command("phrase_restores_keys", json{{"keys", c["record"]}}).value(), Json(true));
  }
}

TEST(GenerateWallet, RestoresEveryVectorPhrase) {
  const auto file = test::load_vector_file("bip39-french.json");
  for (const auto& c : file["cases"]) {
    // The same phrase in two Unicode forms: an é is either e followed by a combining accent, or
    // one character. They look alike but differ in bytes, and both must give the same seed.
    const std::string nfkd = c["mnemonic"], nfc = c["mnemonic_nfc"];
    std::string doubled;
    // Doubles each space of the phrase, so that splitting into words has to cope with empty gaps.
    for (const char ch : nfkd) doubled += ch == ' ' ? std::string("  ") : std::string(1, ch);
    Json first;
    for (const std::string& typed : {nfkd, nfc, doubled, nfkd + "\n", " " + nfc + " \n"}) {
      SCOPED_TRACE(typed);
      auto r = call_command("generate_pro_wallet", json{{"phraseOption", typed}});
      ASSERT_TRUE(r) << r.error();
      expect_record_shape(*r);
      // Whatever was typed, the record holds the phrase in the file's `mnemonic` form; spacing and
      // composed accents do not survive into it.
      EXPECT_EQ((*r)["mnemonic"], c["mnemonic"]);
      EXPECT_EQ((*r)["master_seed_hex"], c["seed_hex"]);
      EXPECT_EQ((*r)["btc_pubkey_hex"], c["pubkey_hex"]);
      EXPECT_EQ((*r)["btc_address"], c["address"]);
      // However it is typed, the phrase restores one record, the post-quantum keys included.
      if (!first.is_null()) {
        EXPECT_EQ(*r, first);
      }
      first = *r;
    }
  }
}

TEST(GenerateWallet, InvalidPhrasesGivePhraseInvalide) {
  const auto file = test::load_vector_file("bip39-french.json");
  // An empty or blank phrase is an error and not a request for a new wallet: only a missing or
  // null argument asks for one. The single word fails by its count.
  std::vector<std::string> phrases = {"", "   \n", "abaisser"};
  for (const auto& c : file["invalid"]) phrases.push_back(c["mnemonic"]);
  for (const auto& p : phrases) {
    auto r = call_command("generate_pro_wallet", json{{"phraseOption", p}});
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error(), "Phrase invalide");
  }
  // A number is refused while decoding, before the phrase is looked at, hence the different
  // message.
  auto wrong_type = call_command("generate_pro_wallet", json{{"phraseOption", 12}});
  ASSERT_FALSE(wrong_type);
  EXPECT_TRUE(wrong_type.error().text().starts_with("invalid args `phraseOption` for command `generate_pro_wallet`: "));
}

json with_member(json keys, const char* member, std::string value) {
  keys[member] = std::move(value);
  return keys;
}

// Changes one digit and keeps the value valid hex of the same length: "ab" becomes "a0" and "a0"
// becomes "a1". A refusal is then due to the content. The text must not be empty.
std::string flip_last_digit(std::string hex) {
  hex.back() = hex.back() == '0' ? '1' : '0';
  return hex;
}

std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

TEST(PhraseRestoresKeys, TellsRecordsWhosePhraseRestoresThemFromOthers) {
  test::NodeOverTor env;  // a new wallet asks the node its height: none known here
  env.node.set("GET", "/info", fake::HttpReply::ok("{}"));
  auto made = call_command("generate_pro_wallet", json::object());
  ASSERT_TRUE(made) << made.error();
  const json record = *made;

  // A record written before the key pairs came from the seed: the same phrase and Bitcoin key,
  // post-quantum keys drawn at random.
  const auto kyber = mlkem768::keygen();
  const auto dilithium = dilithium3::keygen();
  // Replaces the four post-quantum members and keeps phrase, seed and Bitcoin members, so this
  // record differs from a restorable one in nothing else.
  json old_style = record;
  // The wallet's VORL address is the Kyber public key itself in hex, so it changes together with
  // the Kyber secret.
  old_style["vorl_address"] = crypto::hex_encode(kyber.public_key);
  old_style["kyber_secret_hex"] = crypto::hex_encode({kyber.secret_key.data(), kyber.secret_key.size()});
  old_style["dilithium_public_hex"] = crypto::hex_encode(dilithium.public_key);
  old_style["dilithium_secret_hex"] = crypto::hex_encode({dilithium.secret_key.data(), dilithium.secret_key.size()});

  // Four million digits that are all valid hex, so length is the one thing wrong with this member.
  const std::string huge(4 * 1024 * 1024, 'a');
  // The accepted rows differ from the record just in the case of hex digits or in the spacing of
  // the phrase. The refused ones each break a link between phrase and keys, or hold a member that
  // cannot be read at all.
  const struct {
    const char* what;
    json keys;
    bool restores;
  } cases[] = {
      {"a new record", record, true},
      {"its hex in upper case", with_member(record, "dilithium_secret_hex", upper(record["dilithium_secret_hex"])),
       true},
      {"its phrase typed with double spaces",
       with_member(record, "mnemonic",
                   std::string(record["mnemonic"]).replace(std::string(record["mnemonic"]).find(' '), 1, "  ")),
       true},
      {"an old-style record", old_style, false},
      {"only the Dilithium3 pair random",
       with_member(with_member(record, "dilithium_public_hex", old_style["dilithium_public_hex"]),
                   "dilithium_secret_hex", old_style["dilithium_secret_hex"]),
       false},
      {"one digit of the Kyber secret changed",
       with_member(record, "kyber_secret_hex", flip_last_digit(record["kyber_secret_hex"])), false},
      {"one digit of the address changed", with_member(record, "vorl_address", flip_last_digit(record["vorl_address"])),
       false},
      {"another seed", with_member(record, "master_seed_hex", flip_last_digit(record["master_seed_hex"])), false},
      {"a phrase that does not read", with_member(record, "mnemonic", "abaisser abaisser"), false},
      {"an English phrase",
       with_member(record, "mnemonic",
                   "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"),
       false},
      {"members not hex", with_member(record, "vorl_address", std::string(2368, 'z')), false},
      {"members too short", with_member(record, "dilithium_public_hex", "ab"), false},
      {"members of megabytes", with_member(record, "kyber_secret_hex", huge), false},
      {"the seed of odd length", with_member(record, "master_seed_hex", std::string(record["master_seed_hex"]) + "0"),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = call_command("phrase_restores_keys", json{{"keys", c.keys}});
    // Even a malformed record gets a successful answer of false; an error is not an accepted reply
    // here.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json(c.restores));
  }
}

TEST(BtcHtlcCommand, AddressAndErrors) {
  const auto file = test::load_vector_file("htlc.json");
  const auto& c = file["cases"][0];
  const json args = {{"buyerPubkeyHex", c["buyer_pubkey"]},
                     {"sellerPubkeyHex", c["seller_pubkey"]},
                     {"secretHex", c["secret_hex"]},
                     {"locktime", c["locktime"]}};
  auto r = call_command("create_btc_htlc", args);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, c["address"]);
  // Three digits do not make whole bytes. The value is still a string, so decoding lets it through
  // and the refusal comes from the command itself.
  json odd = args;
  odd["secretHex"] = "abc";
  EXPECT_EQ(call_command("create_btc_htlc", odd).error(), "Secret invalide");
  // 4294967296 is one more than a u32 holds, so this call is stopped by decoding instead.
  json big = args;
  big["locktime"] = 4294967296ull;
  EXPECT_TRUE(call_command("create_btc_htlc", big).error().text().starts_with("invalid args `locktime`"));
}

TEST(LightningCommands, ThroughTheRegistry) {
  EXPECT_EQ(call_command("get_lightning_balance", json{{"masterSeedHex", "00"}}).value(), Json(0));
  EXPECT_EQ(call_command("create_lightning_invoice",
                         json{{"masterSeedHex", ""}, {"amountSats", 250000u}, {"description", ""}})
                .value(),
            Json("lnbcrt2m1simulateur... (Facture générée pour 250000 Sats)"));
  // Neither a fraction nor a negative number fits the u64 that the command declares, and the
  // refusal must name `amountSats`.
  for (const json& sats : {json(2.5), json(-1)}) {
    auto r = call_command("create_lightning_invoice",
                          json{{"masterSeedHex", ""}, {"amountSats", sats}, {"description", ""}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text().starts_with("invalid args `amountSats`")) << r.error().text();
  }
  EXPECT_EQ(call_command("pay_lightning_invoice", json{{"masterSeedHex", ""}, {"invoice", ""}}).value(),
            Json("⚡ Paiement Lightning réussi !"));
}

TEST(MinerScriptCommand, IsInlineAndWritesTheScript) {
  // Stands in for the user's home, where the script is written, so the test leaves the real one
  // alone.
  test::TempHome home;
  bool answered = false;
  dispatch("save_miner_script", json{{"os", "linux"}, {"address", "abcdef"}}, [&](Result<Json> r) {
    answered = true;
    ASSERT_TRUE(r) << r.error();
    // The answer carries the full path after a line break, and the file must exist at that same
    // path once dispatch has returned.
    EXPECT_EQ(*r, Json("Script généré avec succès dans :\n" + (home.root() / "start_miner.sh").string()));
  });
  EXPECT_TRUE(answered);
  EXPECT_TRUE(std::filesystem::exists(home.root() / "start_miner.sh"));
}

}  // namespace
}  // namespace vorl::app
