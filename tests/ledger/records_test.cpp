/*
 * Checks reading and writing of ledger records: single transactions, the list that holds them, the
 * canonical text of outputs, and the string scanner beneath. Small helpers build a valid
 * transaction as JSON text from nested parts, so a case can replace one part and keep the rest
 * valid. The edge cases put each text through three readers, the full one, parse_ledger with less
 * detail and the one that only views, and all must give the same verdict. An unreadable
 * transaction costs only its own entry, while broken JSON fails the whole list.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <tuple>

#include "ledger/canonical_text.h"
#include "ledger/json_cursor.h"
#include "ledger/ledger_list.h"
#include "ledger/record_json.h"
#include "support/error_text.h"

namespace {

using namespace vorl;

// Makes a JSON array of count equal numbers. With 32 and 7 it is a valid seed; 31 or 33 numbers,
// or the value 256, give one that must be refused.
std::string seed_text(int count, int value = 7) {
  std::string s = "[";
  for (int i = 0; i < count; ++i) s += (i ? "," : "") + std::to_string(value);
  return s + "]";
}

// Both parts are given as raw JSON text, so a case can put in a wrong length or a number out of
// range that the record types could not hold.
std::string commitment_text(const std::string& seed = seed_text(32), const std::string& t = "[1,2,3,4]") {
  return R"({"a_matrix_seed":)" + seed + R"(,"t_vector":)" + t + "}";
}

std::string output_text(const std::string& commitment = commitment_text()) {
  return R"({"stealth_address":"pq_vorl_0011223344556677","kyber_capsule":"aa","aes_vault":"bb","lattice_commitment":)" +
         commitment + "}";
}

std::string input_text() {
  return R"({"pq_ring_inputs":["k1","k2"],"pq_ring_signature":{"key_image":"ki","c0":"c0","z_responses":[[1,2,3,4],[5,6,7,8]],"p_keys":[[9,10,11,12],[13,14,15,16]]},"commitment":)" +
         commitment_text() + R"(,"source_height":12})";
}

// tail is pasted directly after the outputs and starts with its own comma, so a case can drop,
// repeat or add members there. type is raw JSON too: a quoted bare name, or an object for a
// variant with members.
std::string tx_text(const std::string& type = R"("Standard")", const std::string& outputs = "[" + output_text() + "]",
                    const std::string& tail = R"(,"fee":1000,"dilithium_signature":"ab")") {
  return R"({"tx_type":)" + type + R"(,"inputs":[)" + input_text() + R"(],"outputs":)" + outputs + tail + "}";
}

struct Case {
  const char* name;
  std::string text;
  bool readable;
};

TEST(Records, ReadingEdgeCases) {
  const std::vector<Case> cases = {
      {"standard", tx_text(), true},
      {"bare Coinbase", tx_text(R"("Coinbase")"), true},
      {"bare HTLCLock", tx_text(R"("HTLCLock")"), false},
      {"bare HTLCLottery", tx_text(R"("HTLCLottery")"), false},
      {"unknown variant", tx_text(R"("Mint")"), false},
      {"unknown variant object", tx_text(R"({"Mint":{}})"), false},
      {"HTLCLock object", tx_text(R"({"HTLCLock":{"hash":"h","timeout_block":144}})"), true},
      {"HTLCLock missing timeout", tx_text(R"({"HTLCLock":{"hash":"h"}})"), false},
      {"variant object with two members", tx_text(R"({"HTLCClaim":{"secret":"s"},"HTLCRefund":{"hash":"h"}})"), false},
      {"missing signature", tx_text(R"("Standard")", "[" + output_text() + "]", R"(,"fee":1000)"), false},
      {"seed of 31", tx_text(R"("Standard")", "[" + output_text(commitment_text(seed_text(31))) + "]"), false},
      {"seed of 33", tx_text(R"("Standard")", "[" + output_text(commitment_text(seed_text(33))) + "]"), false},
      {"seed with 256", tx_text(R"("Standard")", "[" + output_text(commitment_text(seed_text(32, 256))) + "]"), false},
      {"seed with 255", tx_text(R"("Standard")", "[" + output_text(commitment_text(seed_text(32, 255))) + "]"), true},
      {"t_vector empty", tx_text(R"("Standard")", "[" + output_text(commitment_text(seed_text(32), "[]")) + "]"), true},
      {"t_vector of 7",
       tx_text(R"("Standard")", "[" + output_text(commitment_text(seed_text(32), "[1,2,3,4,5,6,7]")) + "]"), true},
      {"t_vector above u32",
       tx_text(R"("Standard")", "[" + output_text(commitment_text(seed_text(32), "[4294967296]")) + "]"), false},
      {"extra members",
       tx_text(R"("Standard")", "[" + output_text() + "]",
               R"(,"fee":1000,"dilithium_signature":"ab","timestamp":5,"x":{"y":[1,{"z":null}]})"),
       true},
      {"duplicate fee",
       tx_text(R"("Standard")", "[" + output_text() + "]", R"(,"fee":1000,"fee":1000,"dilithium_signature":"ab")"),
       false},
      {"duplicate fee through an escape",
       tx_text(R"("Standard")", "[" + output_text() + "]", R"(,"fee":1000,"f\u0065e":1,"dilithium_signature":"ab")"),
       false},
      {"fee negative", tx_text(R"("Standard")", "[" + output_text() + "]", R"(,"fee":-1,"dilithium_signature":"ab")"),
       false},
      {"fee 1.0", tx_text(R"("Standard")", "[" + output_text() + "]", R"(,"fee":1.0,"dilithium_signature":"ab")"),
       false},
      {"fee 1e3", tx_text(R"("Standard")", "[" + output_text() + "]", R"(,"fee":1e3,"dilithium_signature":"ab")"),
       false},
      {"fee 2^64",
       tx_text(R"("Standard")", "[" + output_text() + "]", R"(,"fee":18446744073709551616,"dilithium_signature":"ab")"),
       false},
      {"fee 2^64-1",
       tx_text(R"("Standard")", "[" + output_text() + "]", R"(,"fee":18446744073709551615,"dilithium_signature":"ab")"),
       true},
      {"fee as text",
       tx_text(R"("Standard")", "[" + output_text() + "]", R"(,"fee":"1000","dilithium_signature":"ab")"), false},
      {"duplicate inside output",
       tx_text(
           R"("Standard")",
           R"([{"stealth_address":"a","stealth_address":"a","kyber_capsule":"aa","aes_vault":"bb","lattice_commitment":)" +
               commitment_text() + "}]"),
       false},
      {"duplicate inside unknown member is ignored",
       tx_text(R"("Standard")", "[" + output_text() + "]", R"(,"fee":1,"dilithium_signature":"ab","x":{"a":1,"a":2})"),
       true},
      {"not an object", R"(["Standard"])", false},
      {"input without source height",
       R"({"tx_type":"Standard","inputs":[{"pq_ring_inputs":[],"pq_ring_signature":{"key_image":"","c0":"","z_responses":[],"p_keys":[]},"commitment":)" +
           commitment_text() + R"(}],"outputs":[],"fee":1,"dilithium_signature":""})",
       false},
      {"ring response above u32",
       R"({"tx_type":"Standard","inputs":[{"pq_ring_inputs":[],"pq_ring_signature":{"key_image":"","c0":"","z_responses":[[4294967296]],"p_keys":[]},"commitment":)" +
           commitment_text() + R"(,"source_height":1}],"outputs":[],"fee":1,"dilithium_signature":""})",
       false},
      {"ring key that is not text",
       R"({"tx_type":"Standard","inputs":[{"pq_ring_inputs":[1],"pq_ring_signature":{"key_image":"","c0":"","z_responses":[],"p_keys":[]},"commitment":)" +
           commitment_text() + R"(,"source_height":1}],"outputs":[],"fee":1,"dilithium_signature":""})",
       false},
      {"signature that is not text",
       tx_text(R"("Standard")", "[" + output_text() + "]", R"(,"fee":1,"dilithium_signature":7)"), false},
      {"texts with escapes",
       tx_text(
           R"("Standard")",
           R"([{"stealth_address":"pq_vorl_\u0030","kyber_capsule":"a\u0061","aes_vault":"\"\\","lattice_commitment":)" +
               commitment_text() + "}]"),
       true},
      {"capsule that is not text",
       tx_text(R"("Standard")",
               R"([{"stealth_address":"pq_vorl_","kyber_capsule":7,"aes_vault":"bb","lattice_commitment":)" +
                   commitment_text() + "}]"),
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ledger::read_transaction(std::string_view(c.text)).has_value(), c.readable) << c.name;
    // The scan's reading keeps less but refuses exactly the same transactions.
    const auto scanned = ledger::parse_ledger("[{\"transaction\":" + c.text + "}]", ledger::LedgerDetail::Outputs);
    // An entry with a bad transaction still counts as read, so the list must parse in both
    // outcomes, and the verdict sits in the entry's own transaction.
    ASSERT_TRUE(scanned.has_value()) << c.name;
    EXPECT_EQ((*scanned)[0].transaction.has_value(), c.readable) << c.name;
    if ((*scanned)[0].transaction) {
      EXPECT_TRUE((*scanned)[0].transaction->inputs.empty()) << c.name;
      EXPECT_TRUE((*scanned)[0].transaction->dilithium_signature.empty()) << c.name;
      EXPECT_EQ((*scanned)[0].transaction->outputs, ledger::read_transaction(std::string_view(c.text))->outputs)
          << c.name;
    }
    // So does the scan's first reading, which only views the outputs' texts.
    ledger::ledger_json::Cursor cursor(c.text);
    std::vector<ledger::OutputText> texts;
    // Holds decoded copies of texts with escapes, which cannot be viewed in place. A deque does
    // not move its elements when it grows at the end, so views into earlier ones stay valid; in a
    // vector, short strings would move.
    std::deque<std::string> held;
    const bool viewed = ledger::ledger_json::read_transaction_outputs(cursor, &texts, &held) && cursor.at_end();
    EXPECT_EQ(viewed, c.readable) << c.name;
    // EXPECT_EQ does not end the test, so c.readable is asked again before the full reading is
    // dereferenced.
    if (viewed && c.readable) {
      const auto full = ledger::read_transaction(std::string_view(c.text));
      ASSERT_EQ(texts.size(), full->outputs.size()) << c.name;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const ledger::OutputText want = text_of(full->outputs[i]);
        EXPECT_EQ(std::tie(texts[i].stealth_address, texts[i].kyber_capsule, texts[i].aes_vault),
                  std::tie(want.stealth_address, want.kyber_capsule, want.aes_vault))
            << c.name;
      }
    }
  }
}

// Each variant is put into the same readable transaction, so a failed round trip points to the
// variant and not to the other members.
TEST(Records, RoundTripOfEveryVariant) {
  using namespace ledger::tx_type;
  // DexSettlement takes its swaps as a JSON value, so this object must come back unchanged, member
  // for member.
  Json swap = Json::object();
  swap["buyer_btc_address"] = "tb1q";
  swap["buyer_btc_pubkey"] = "02ab";
  swap["seller_vorl_address"] = "00ff";
  swap["seller_btc_pubkey"] = "03cd";
  swap["vorl_amount_flames"] = 5;
  swap["btc_amount_sats"] = 6;
  swap["htlc_secret"] = "s";
  swap["htlc_hash"] = "h";
  const std::vector<ledger::TransactionType> types = {ledger::tx_type::Coinbase{},
                                                      ledger::tx_type::Standard{},
                                                      ledger::tx_type::HTLCLock{"hh", 144},
                                                      ledger::tx_type::HTLCClaim{"sec"},
                                                      ledger::tx_type::HTLCRefund{"hr"},
                                                      ledger::tx_type::DexSettlement{10, 20, Json::array({swap})},
                                                      ledger::tx_type::HTLCLottery{1240, "pk"},
                                                      ledger::tx_type::LotteryPayout{1250, "wk"}};
  ledger::Transaction base = *ledger::read_transaction(std::string_view(tx_text()));
  for (const auto& t : types) {
    ledger::Transaction tx = base;
    tx.tx_type = t;
    const auto text = ledger::write_transaction(tx);
    ASSERT_TRUE(text.has_value());
    // None of the values used here holds a space, so a space found could only come from the
    // writer's layout.
    EXPECT_EQ(text->find(' '), std::string::npos);
    const auto back = ledger::read_transaction(std::string_view(*text));
    ASSERT_TRUE(back.has_value()) << *text;
    EXPECT_EQ(*back, tx) << *text;
    // Reading from a parsed JSON value gives the same record.
    EXPECT_EQ(ledger::read_transaction(Json::parse(*text)), tx);
  }
}

// The expected text fixes the member order, tx_type, inputs, outputs, fee, dilithium_signature,
// and shows empty lists written as [] and not left out. A variant without members becomes a bare
// string.
TEST(Records, WrittenFormIsCompactAndOrdered) {
  ledger::Transaction tx;
  tx.tx_type = ledger::tx_type::HTLCLock{"ab", 144};
  tx.fee = 1000;
  tx.dilithium_signature = "00";
  EXPECT_EQ(
      *ledger::write_transaction(tx),
      R"({"tx_type":{"HTLCLock":{"hash":"ab","timeout_block":144}},"inputs":[],"outputs":[],"fee":1000,"dilithium_signature":"00"})");
  tx.tx_type = ledger::tx_type::Standard{};
  EXPECT_EQ(*ledger::write_transaction(tx),
            R"({"tx_type":"Standard","inputs":[],"outputs":[],"fee":1000,"dilithium_signature":"00"})");
  // 0xff cannot occur in UTF-8, so the writer has to fail with an error naming UTF-8 instead of
  // giving out a text that is not valid JSON.
  tx.dilithium_signature = std::string("\xff", 1);
  const auto bad = ledger::write_transaction(tx);
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().text().find("UTF-8"), std::string::npos) << bad.error().text();
}

// This form is not JSON: member names stand without quotes, type names are written out, and spaces
// follow the commas and colons. The comparison is on exact bytes, so a changed space or order
// fails.
TEST(Records, CanonicalTextByteForByte) {
  ledger::TransactionOutput o;
  o.stealth_address = "pq_vorl_0011223344556677";
  o.kyber_capsule = "abcd";
  o.aes_vault = "0102";
  // a_matrix_seed is not set here, so the 32 zeros expected below come from its default value.
  o.lattice_commitment.t_vector = {1, 8380416, 0, 42};
  const std::string zeros =
      "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0";
  const std::string one =
      "TransactionOutput { stealth_address: \"pq_vorl_0011223344556677\", kyber_capsule: \"abcd\", aes_vault: "
      "\"0102\", "
      "lattice_commitment: LWECommitment { a_matrix_seed: [" +
      zeros + "], t_vector: [1, 8380416, 0, 42] } }";
  std::vector<ledger::TransactionOutput> outs = {o};
  EXPECT_EQ(ledger::canonical_outputs_text(outs), "[" + one + "]");
  ledger::TransactionOutput ticket;
  ticket.stealth_address = "LOTTERY_RESERVE";
  ticket.kyber_capsule = "ff";
  ticket.aes_vault = "10000000000";
  // Setting the first and the last byte shows that the seed is written in index order and to its
  // end: it begins 255, 0 and ends 0, 1.
  ticket.lattice_commitment.a_matrix_seed[0] = 255;
  ticket.lattice_commitment.a_matrix_seed[31] = 1;
  outs.push_back(ticket);
  const std::string text = ledger::canonical_outputs_text(outs);
  EXPECT_TRUE(text.starts_with("[" + one + ", TransactionOutput { stealth_address: \"LOTTERY_RESERVE\""));
  EXPECT_NE(text.find("a_matrix_seed: [255, 0,"), std::string::npos);
  EXPECT_TRUE(text.ends_with(", 0, 1], t_vector: [] } }]"));
  EXPECT_EQ(ledger::canonical_outputs_text({}), "[]");
}

TEST(LedgerList, EntriesHeightsAndUnreadableTransactions) {
  const std::string good = tx_text();
  // The first element is sound and the others test limits. A height given as text or below zero
  // reads as 0, and so does the timestamp 1.5, while a timestamp may be negative. The 3 is no
  // object but still takes a place, so positions in the result match those in the list.
  const std::string body = "[ {\"height\":5,\"timestamp\":1700000000,\"transaction\":" + good +
                           "}, {\"height\":\"7\",\"transaction\":" + tx_text(R"("HTLCLock")") +
                           "}, 3, {\"height\":-2,\"timestamp\":1.5,\"transaction\":" + good +
                           "}, {\"height\":18446744073709551615,\"timestamp\":-9,\"transaction\":" + good + "} ]\n";
  const auto entries = ledger::parse_ledger(body);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 5u);
  EXPECT_EQ((*entries)[0].height, 5u);
  EXPECT_EQ((*entries)[0].timestamp, 1700000000);
  EXPECT_TRUE((*entries)[0].transaction.has_value());
  EXPECT_EQ((*entries)[1].height, 0u);
  EXPECT_FALSE((*entries)[1].transaction.has_value());
  EXPECT_FALSE((*entries)[2].transaction.has_value());
  EXPECT_EQ((*entries)[3].height, 0u);
  EXPECT_EQ((*entries)[3].timestamp, 0);
  EXPECT_EQ((*entries)[4].height, UINT64_MAX);
  EXPECT_EQ((*entries)[4].timestamp, -9);
}

TEST(LedgerList, BrokenJsonAnywhereFailsTheWholeList) {
  const std::vector<std::string> bodies = {"",
                                           "{}",
                                           "[1,]",
                                           "[1] x",
                                           "[{\"transaction\":{\"fee\":01}}]",
                                           "[{\"transaction\":" + tx_text(R"("HTLCLock")").substr(1) + "}]",
                                           "[\"a\x01\"]",
                                           std::string("[\"\xff\"]"),
                                           "[\"\\ud800\"]",
                                           std::string(200, '[') + std::string(200, ']')};
  for (const auto& body : bodies) {
    EXPECT_FALSE(ledger::parse_ledger(body).has_value()) << body.substr(0, 60);
  }
  EXPECT_TRUE(ledger::parse_ledger(" [ ] ").has_value());
  // The two escapes form one surrogate pair, U+1F600, which is accepted next to a raw two-byte
  // character.
  EXPECT_TRUE(ledger::parse_ledger("[\"\\ud83d\\ude00 é\"]").has_value());
}

// Strings are scanned in blocks of 64 and 16 bytes: a character that ends or breaks the string
// must be found wherever it falls relative to the blocks, and a text that holds none must come
// back whole.
TEST(JsonCursor, StringsWithASpecialCharacterAtEveryPosition) {
  struct Case {
    std::string inserted;
    bool readable;
    std::string decoded;  // what the inserted text reads as
  };
  // 0x1f is the last control character that JSON forbids unescaped, and 0x7f is allowed. 0xc3
  // opens a two-byte character, but the next byte is the filler f or the closing quote, so it is
  // broken wherever it stands.
  const std::vector<Case> cases = {
      {"\x01", false, ""},        {"\x1f", false, ""}, {"\xff", false, ""},  {"\xc3", false, ""},
      {"\u00e9", true, "\u00e9"}, {"\\n", true, "\n"}, {"\\\"", true, "\""}, {"\x7f", true, "\x7f"},
  };
  // The lengths lie around the block sizes and count the filler only: 63 plus one inserted byte
  // fills a block of 64. 200 makes three blocks of 64 with 8 bytes left over.
  for (std::size_t length : {1u, 15u, 16u, 63u, 64u, 65u, 200u}) {
    for (std::size_t at = 0; at <= length; ++at) {
      const std::string before(at, 'a'), after(length - at, 'f');
      for (const auto& c : cases) {
        const std::string text = "\"" + before + c.inserted + after + "\"";  // the cursor only views it
        ledger::ledger_json::Cursor cursor(text);
        std::string out;
        const bool ok = cursor.string(&out) && cursor.at_end();
        ASSERT_EQ(ok, c.readable) << length << " " << at << " " << c.decoded;
        if (ok) {
          ASSERT_EQ(out, before + c.decoded + after) << length << " " << at;
        }
        // Read without a copy: the same verdict and text, held apart only when it had an escape.
        ledger::ledger_json::Cursor viewing(text);
        std::string_view view;
        // view may point into held, so held has to live for as long as view is used.
        std::string held;
        ASSERT_EQ(viewing.string_text(&view, &held) && viewing.at_end(), c.readable) << length << " " << at;
        if (ok) {
          ASSERT_EQ(view, out) << length << " " << at;
          EXPECT_EQ(held.empty(), c.inserted[0] != '\\') << length << " " << at;
        }
      }
      // A quote ends the string there.
      const std::string text = "\"" + before + "\"" + after;
      ledger::ledger_json::Cursor cursor(text);
      std::string out;
      // Reading must stop at the unescaped quote. The filler after it stays unread, so at_end is
      // not asked for here.
      ASSERT_TRUE(cursor.string(&out));
      EXPECT_EQ(out, before);
    }
  }
}

}  // namespace
