// generate_pro_wallet and the other Bitcoin-key commands, called through the registry as the page
// calls them.
#include <set>

#include <gtest/gtest.h>

#include "app/registry.h"
#include "support/call_command.h"
#include "support/temp_home.h"
#include "support/vectors.h"

namespace vorl::app {
namespace {

using nlohmann::json;
using test::call_command;

// True for an empty string as well, so callers check the length separately. Uppercase digits are
// refused.
bool is_lower_hex(const std::string& s) {
  return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Returns void because the fatal assertions need it. A failure leaves only this helper, and the
// calling test carries on.
void expect_record_shape(const Json& keys) {
  ASSERT_TRUE(keys.is_object());
  const char* order[] = {"mnemonic",         "btc_address",      "btc_pubkey_hex",       "vorl_address",
                         "master_seed_hex",  "kyber_secret_hex", "dilithium_public_hex", "dilithium_secret_hex"};
  // Must come before the loop: it keeps `order[i++]` within its eight entries. The loop also
  // requires Json to keep insertion order, since a type that sorts its keys would start with
  // `btc_address`.
  ASSERT_EQ(keys.size(), 8u);
  std::size_t i = 0;
  for (const auto& [name, value] : keys.items()) {
    EXPECT_EQ(name, order[i++]);
    ASSERT_TRUE(value.is_string());
  }
  // A version 0 testnet address for a 20-byte program: "tb", the separator "1", "q" for the
  // version, 32 characters of program and 6 of checksum make 42.
  EXPECT_EQ(keys["btc_address"].get<std::string>().size(), 42u);
  EXPECT_TRUE(keys["btc_address"].get<std::string>().starts_with("tb1q"));
  // Sizes count hex characters, two to a byte: 66 stands for 33 bytes, 128 for 64 and 2368 for
  // 1184.
  const struct {
    const char* member;
    std::size_t size;
  } hex_sizes[] = {{"btc_pubkey_hex", 66},    {"vorl_address", 2368},         {"master_seed_hex", 128},
                   {"kyber_secret_hex", 4800}, {"dilithium_public_hex", 3904}, {"dilithium_secret_hex", 8064}};
  for (const auto& h : hex_sizes) {
    const std::string v = keys[h.member];
    EXPECT_EQ(v.size(), h.size) << h.member;
    EXPECT_TRUE(is_lower_hex(v)) << h.member;
  }
}

TEST(GenerateWallet, NewWalletsShareNothing) {
  // Leaving the option out and passing null both ask for a new wallet, and the two results must
  // differ in all eight members.
  auto a = call_command("generate_pro_wallet", json::object());
  auto b = call_command("generate_pro_wallet", json{{"phraseOption", nullptr}});
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  expect_record_shape(*a);
  expect_record_shape(*b);
  const std::string phrase = (*a)["mnemonic"];
  // 23 single spaces separate 24 words.
  EXPECT_EQ(std::count(phrase.begin(), phrase.end(), ' '), 23);
  for (const auto& [name, value] : a->items()) EXPECT_NE(value, (*b)[name]) << name;

  // A new phrase restores to the same Bitcoin members.
  auto again = call_command("generate_pro_wallet", json{{"phraseOption", phrase}});
  ASSERT_TRUE(again);
  // Only these four members follow from the phrase. The other four are left out because a restore
  // does not bring them back.
  for (const char* m : {"mnemonic", "btc_address", "btc_pubkey_hex", "master_seed_hex"}) EXPECT_EQ((*again)[m], (*a)[m]);
}

TEST(GenerateWallet, RestoresEveryVectorPhrase) {
  const auto file = test::load_vector_file("bip39-french.json");
  for (const auto& c : file["cases"]) {
    const std::string nfkd = c["mnemonic"], nfc = c["mnemonic_nfc"];
    std::string doubled;
    // Doubles each space, so "a b" becomes "a  b". Working byte by byte is sound in UTF-8, where
    // no byte of an accented letter equals a space.
    for (const char ch : nfkd) doubled += ch == ' ' ? std::string("  ") : std::string(1, ch);
    Json first;
    // Five typed forms of one phrase, differing in Unicode form and whitespace. All must return
    // the stored `mnemonic`, so the command answers with its normalised phrase and not with the
    // text as typed.
    for (const std::string& typed : {nfkd, nfc, doubled, nfkd + "\n", " " + nfc + " \n"}) {
      SCOPED_TRACE(typed);
      auto r = call_command("generate_pro_wallet", json{{"phraseOption", typed}});
      ASSERT_TRUE(r) << r.error();
      expect_record_shape(*r);
      EXPECT_EQ((*r)["mnemonic"], c["mnemonic"]);
      EXPECT_EQ((*r)["master_seed_hex"], c["seed_hex"]);
      EXPECT_EQ((*r)["btc_pubkey_hex"], c["pubkey_hex"]);
      EXPECT_EQ((*r)["btc_address"], c["address"]);
      // The post-quantum keys are fresh on every restore.
      if (!first.is_null()) {
        EXPECT_NE((*r)["vorl_address"], first["vorl_address"]);
      }
      first = *r;
    }
  }
}

TEST(GenerateWallet, InvalidPhrasesGivePhraseInvalide) {
  const auto file = test::load_vector_file("bip39-french.json");
  // An empty or blank phrase counts as a phrase that was given. It must fail, not fall through to
  // creating a new wallet as null does.
  std::vector<std::string> phrases = {"", "   \n", "abaisser"};
  for (const auto& c : file["invalid"]) phrases.push_back(c["mnemonic"]);
  for (const auto& p : phrases) {
    auto r = call_command("generate_pro_wallet", json{{"phraseOption", p}});
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error(), "Phrase invalide");
  }
  // A number never reaches the phrase check: decoding refuses it first, so the error is the
  // argument text and not "Phrase invalide".
  auto wrong_type = call_command("generate_pro_wallet", json{{"phraseOption", 12}});
  ASSERT_FALSE(wrong_type);
  EXPECT_TRUE(wrong_type.error().starts_with("invalid args `phraseOption` for command `generate_pro_wallet`: "));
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
  // "abc" is a valid string argument, so it passes decoding and the command itself refuses it:
  // three hex digits do not make whole bytes. The locktime of 2^32 below fails earlier, while the
  // arguments are decoded.
  json odd = args;
  odd["secretHex"] = "abc";
  EXPECT_EQ(call_command("create_btc_htlc", odd).error(), "Secret invalide");
  json big = args;
  big["locktime"] = 4294967296ull;
  EXPECT_TRUE(call_command("create_btc_htlc", big).error().starts_with("invalid args `locktime`"));
}

TEST(LightningCommands, ThroughTheRegistry) {
  EXPECT_EQ(call_command("get_lightning_balance", json{{"masterSeedHex", "00"}}).value(), Json(0));
  // Empty strings satisfy the String type, so the call succeeds, and of the arguments only the
  // amount shows up in the answer.
  EXPECT_EQ(call_command("create_lightning_invoice", json{{"masterSeedHex", ""}, {"amountSats", 250000u}, {"description", ""}})
                .value(),
            Json("lnbcrt2m1simulateur... (Facture générée pour 250000 Sats)"));
  for (const json& sats : {json(2.5), json(-1)}) {
    auto r = call_command("create_lightning_invoice", json{{"masterSeedHex", ""}, {"amountSats", sats}, {"description", ""}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("invalid args `amountSats`")) << r.error();
  }
  EXPECT_EQ(call_command("pay_lightning_invoice", json{{"masterSeedHex", ""}, {"invoice", ""}}).value(),
            Json("⚡ Paiement Lightning réussi !"));
}

// Uses dispatch directly so that the flag can show the answer came before the call returned. The
// callback borrows `home` and `answered`, which both outlive it for that reason.
TEST(MinerScriptCommand, IsInlineAndWritesTheScript) {
  test::TempHome home;
  bool answered = false;
  dispatch("save_miner_script", json{{"os", "linux"}, {"address", "abcdef"}}, [&](Result<Json> r) {
    answered = true;
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json("Script généré avec succès dans :\n" + (home.root() / "start_miner.sh").string()));
  });
  EXPECT_TRUE(answered);
  EXPECT_TRUE(std::filesystem::exists(home.root() / "start_miner.sh"));
}

}  // namespace
}  // namespace vorl::app
