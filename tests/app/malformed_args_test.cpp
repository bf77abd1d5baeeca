// Every command of the table with malformed arguments, through the registry as the page calls
// it: each answers the reader's error text before its body runs, no input value longer than a
// few characters comes back in it, the process lives on and nothing is written.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/registry.h"
#include "base/json_reader.h"
#include "support/call_command.h"
#include "support/error_text.h"
#include "support/temp_home.h"

namespace vorl::app {
namespace {

using nlohmann::json;

// Feeds the registry one wrong argument at a time and checks the refusal. For argument i of a
// command, valid fills the arguments before it, malformed supplies the bad values tried in turn,
// and later arguments are left out, so the error has to name argument i. The temporary home spans
// the whole loop, and its folders are examined once at the end, after the last call.
json nested_array(int depth) {
  json v = json::array();
  // Each pass wraps the previous value as the single element of a new array: a depth of 3 gives
  // [[[]]], and 1 or less gives [].
  for (int i = 1; i < depth; ++i) v = json::array({std::move(v)});
  return v;
}

// A well-formed value of each type, for the arguments before the one under test.
json valid(ArgType t) {
  switch (t) {
    case ArgType::String: return "x";
    case ArgType::Number: return 1.5;
    case ArgType::U64: return 1;
    case ArgType::U32: return 1;
    // Null is a proper value for the optional types, which is why malformed adds it only for their
    // required counterparts.
    case ArgType::OptString: return nullptr;
    case ArgType::OptU64: return nullptr;
    case ArgType::Keys: {
      json k = json::object();
      for (const char* m : {"mnemonic", "btc_address", "btc_pubkey_hex", "vorl_address", "master_seed_hex",
                            "kyber_secret_hex", "dilithium_public_hex", "dilithium_secret_hex"})
        k[m] = "x";
      return k;
    }
    case ArgType::Swaps: return json::array();
  }
  return nullptr;
}

// The first word is what the test searches error texts for; changing it here without changing the
// searches would leave them proving nothing.
const std::string kSecret = "abandon ability able about above absent absorb abstract absurd abuse access accident";
const std::string kLong(4 * 1024 * 1024, '7');  // megabytes of text

// Values no argument of the type accepts.
std::vector<json> malformed(ArgType t) {
  // The empty array has to stay first: the Swaps case removes it by position.
  std::vector<json> common = {json::array(), json::object({{"a", kSecret}}), nested_array(120), true};
  switch (t) {
    case ArgType::String:
    case ArgType::OptString:
      common.insert(common.end(), {json(7), json(-1), json(2.5), json(1e300)});
      if (t == ArgType::String) common.push_back(nullptr);
      break;
    case ArgType::Number:
      // The text "2" shows that digits in a string are not converted to a number.
      common.insert(common.end(), {json(kSecret), json(kLong), json("\xff\xfe"), json("2"), json(nullptr)});
      break;
    case ArgType::U64:
    case ArgType::OptU64:
      common.insert(common.end(), {json(-1), json(2.5), json(1e300), json(kSecret), json(kLong), json("1")});
      if (t == ArgType::U64) common.push_back(nullptr);
      break;
    case ArgType::U32:
      // 4294967296 is 2^32, one past the largest 32-bit value.
      common.insert(common.end(), {json(4294967296ull), json(-1), json(0.5), json(kSecret), json(nullptr)});
      break;
    case ArgType::Keys: {
      json wrong_member = valid(ArgType::Keys);
      // Each of the three copies breaks one member of an otherwise complete record, so a refusal
      // can only come from that member.
      wrong_member["kyber_secret_hex"] = 5;
      json missing = valid(ArgType::Keys);
      missing.erase("mnemonic");
      json secret_in_member = valid(ArgType::Keys);
      secret_in_member["mnemonic"] = json::array({kSecret});
      common.insert(common.end(), {json(kSecret), json(kLong), wrong_member, missing, secret_in_member, json(nullptr)});
      break;
    }
    case ArgType::Swaps: {
      common.erase(common.begin());  // an empty list is a list of swaps
      json record = {{"buyer_btc_address", "x"}, {"buyer_btc_pubkey", "x"}, {"seller_vorl_address", "x"},
                     {"seller_btc_pubkey", "x"}, {"vorl_amount_flames", 1}, {"btc_amount_sats", 1},
                     {"htlc_secret", kSecret},   {"htlc_hash", "x"}};
      // The amount and the absent field are broken in separate copies, so neither refusal can hide
      // the other.
      json negative = record, missing = record;
      negative["btc_amount_sats"] = -1;
      missing.erase("htlc_hash");
      common.insert(common.end(), {json(kSecret), json(kLong), json::array({negative}), json::array({missing}),
                                   json::array({kSecret}), json(nullptr)});
      break;
    }
  }
  return common;
}

TEST(MalformedArgs, EveryCommandAnswersTheReadersTextAndWritesNothing) {
  test::TempHome home;
  std::size_t calls = 0;
  for (const Command& c : commands()) {
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      for (const json& bad : malformed(c.args[i].type)) {
        json args = json::object();
        for (std::size_t j = 0; j < i; ++j) args[c.args[j].key] = valid(c.args[j].type);
        args[c.args[i].key] = bad;
        // Dumping with replacement matters for the bytes ff fe, which are not UTF-8: the default
        // handler would throw and end the test.
        SCOPED_TRACE(c.name + " " + c.args[i].key + " = " +
                     bad.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 60));
        const auto answer = test::call_command(c.name, args);
        ++calls;
        ASSERT_FALSE(answer.has_value());
        const std::string prefix = std::string("invalid args `") + c.args[i].key + "` for command `" + c.name + "`: ";
        EXPECT_TRUE(answer.error().text().starts_with(prefix)) << answer.error().text();
        // The bound catches an echo of the 4 MiB text, but the 84-character phrase could fit
        // within 120, hence the separate search for its first word.
        EXPECT_LT(answer.error().text().size(), prefix.size() + 120) << answer.error().text();
        EXPECT_EQ(answer.error().text().find("abandon"), std::string::npos) << answer.error().text();
        EXPECT_EQ(answer.error().text().find("7777777777777"), std::string::npos);
      }
    }
    // Not an object at all.
    if (!c.args.empty()) {
      // A bare string stands where the argument object belongs; no single argument is at fault, so
      // the prefix is not checked.
      const auto answer = test::call_command(c.name, json(kSecret));
      ASSERT_FALSE(answer.has_value()) << c.name;
      EXPECT_EQ(answer.error().text().find("abandon"), std::string::npos) << answer.error().text();
    }
  }
  // Guards against an empty table or empty lists, with which the loops would pass without calling
  // anything.
  EXPECT_GT(calls, 100u);
  EXPECT_FALSE(std::filesystem::exists(home.wallet_dir())) << "a malformed call wrote into the wallet folder";
  EXPECT_FALSE(std::filesystem::exists(home.config_dir())) << "a malformed call wrote the settings";
}

}  // namespace
}  // namespace vorl::app
