// Reading the page's argument objects: the declared lists of the command table, decoded the
// way the registry decodes them, and the answers of the registered commands through dispatch.
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_error.h"
#include "app/args.h"
#include "app/registry.h"
#include "base/check.h"
#include "support/call_command.h"
#include "support/error_text.h"
#include "support/temp_home.h"

namespace vorl::app {
namespace {

using enum ArgType;
using nlohmann::json;
using test::call_command;

// Declared arguments of commands whose edge cases the page relies on.
const std::vector<ArgSpec> kGenerate = {{"phraseOption", OptString}};
// The whole key record travels as one argument, so a fault inside it is reported under `keys`,
// with the member named in the detail: a record without its last member gives "missing field
// `dilithium_secret_hex`".
const std::vector<ArgSpec> kHistory = {{"keys", Keys}};
// Six required arguments, then two optional ones. An optional argument may be left out or null,
// but a value that is given must still fit its type: an `htlcTimeout` of -1 is refused, not read
// as absent.
const std::vector<ArgSpec> kSendVorl = {{"recipientKyberHex", String},        {"amount", Number},
                                        {"senderDilithiumSecretHex", String}, {"senderDilithiumPublicHex", String},
                                        {"senderKyberSecretHex", String},     {"senderKyberPublicHex", String},
                                        {"htlcHashHex", OptString},           {"htlcTimeout", OptU64}};
// The order matters for errors: `buyerPubkeyHex` stands first, so its fault is the one reported
// when `locktime` is wrong as well. `locktime` is a U32, which puts its highest accepted value at
// 4294967295.
const std::vector<ArgSpec> kBtcHtlc = {
    {"buyerPubkeyHex", String}, {"sellerPubkeyHex", String}, {"secretHex", String}, {"locktime", U32}};
const std::vector<ArgSpec> kInvoice = {{"masterSeedHex", String}, {"amountSats", U64}, {"description", String}};

// A key record with its eight members present. The values are far shorter than real keys and
// decoding still accepts them, so these tests cover the presence of members and not the length of
// keys.
json full_keys() {
  return json{{"mnemonic", "m"},
              {"btc_address", "tb1q"},
              {"btc_pubkey_hex", "02"},
              {"vorl_address", "aa"},
              {"master_seed_hex", "00"},
              {"kyber_secret_hex", "bb"},
              {"dilithium_public_hex", "cc"},
              {"dilithium_secret_hex", "dd"}};
}

// A call that decodes as it stands. The amount is written as the integer 2 on purpose, since
// IntegerAmountReadsAsFloat expects it back as 2.0, and both optional arguments are null rather
// than left out.
json send_args() {
  return json{{"recipientKyberHex", "ab"},        {"amount", 2},
              {"senderDilithiumSecretHex", "01"}, {"senderDilithiumPublicHex", "02"},
              {"senderKyberSecretHex", "03"},     {"senderKyberPublicHex", "04"},
              {"htlcHashHex", nullptr},           {"htlcTimeout", nullptr}};
}

// One row of the rejection table: a call that must fail to decode, with the exact text of its
// failure. The label serves twice, in failure messages and, once rewritten, as the name of the
// test.
struct RejectCase {
  const char* label;
  const char* command;
  // Points at one of the constants above, which live as long as the program, so a row may be
  // copied freely without owning its list.
  const std::vector<ArgSpec>* specs;
  json args;
  std::string error;
};

// Carries no state of its own; it exists so that the test body below runs once for each row of the
// table.
class Rejected : public ::testing::TestWithParam<RejectCase> {};

TEST_P(Rejected, WithTheInvalidArgsText) {
  const auto& c = GetParam();
  // Calls the decoder directly, with the list from the row, so no command runs and a failure here
  // lies in decoding alone.
  auto r = decode_args(c.command, *c.specs, c.args);
  // Ends the test if decoding succeeded, because the next line reads an error that a successful
  // result does not hold.
  ASSERT_FALSE(r.has_value()) << c.label;
  EXPECT_EQ(r.error(), c.error) << c.label;
}

// Takes the object by value, so the shared constants stay whole and calls can be nested. Erasing a
// key that is not there changes nothing.
json without(json j, const char* key) {
  j.erase(key);
  return j;
}
// Replaces the member or adds it if it is new; BoundsAndExtraMembers relies on the second case to
// slip in an undeclared `extra`.
json with(json j, const char* key, json v) {
  j[key] = std::move(v);
  return j;
}

const json kInvoiceOk = {{"masterSeedHex", "00"}, {"amountSats", 21}, {"description", "café"}};
const json kHtlcOk = {{"buyerPubkeyHex", "02"}, {"sellerPubkeyHex", "03"}, {"secretHex", "ff"}, {"locktime", 0}};

// Two wordings are told apart. A value of the wrong JSON kind is an "invalid type": 2.5 or "21"
// for a u64. An integer outside the range is an "invalid value": -1 for a u64, or 4294967296, one
// more than a u32 holds. When the arguments are an array instead of an object, the error still
// needs an argument name and takes the declared `keys`.
INSTANTIATE_TEST_SUITE_P(
    Table, Rejected,
    ::testing::Values(
        RejectCase{"fractional sats", "create_lightning_invoice", &kInvoice, with(kInvoiceOk, "amountSats", 2.5),
                   "invalid args `amountSats` for command `create_lightning_invoice`: invalid type: floating point "
                   "`2.5`, expected u64"},
        RejectCase{"negative sats", "create_lightning_invoice", &kInvoice, with(kInvoiceOk, "amountSats", -1),
                   "invalid args `amountSats` for command `create_lightning_invoice`: invalid value: integer `-1`, "
                   "expected u64"},
        RejectCase{"sats as text", "create_lightning_invoice", &kInvoice, with(kInvoiceOk, "amountSats", "21"),
                   "invalid args `amountSats` for command `create_lightning_invoice`: invalid type: string \"21\", "
                   "expected u64"},
        RejectCase{"locktime above u32", "create_btc_htlc", &kBtcHtlc, with(kHtlcOk, "locktime", 4294967296ull),
                   "invalid args `locktime` for command `create_btc_htlc`: invalid value: integer `4294967296`, "
                   "expected u32"},
        RejectCase{"negative locktime", "create_btc_htlc", &kBtcHtlc, with(kHtlcOk, "locktime", -5),
                   "invalid args `locktime` for command `create_btc_htlc`: invalid value: integer `-5`, expected u32"},
        RejectCase{"missing required", "create_btc_htlc", &kBtcHtlc, without(kHtlcOk, "secretHex"),
                   "invalid args `secretHex` for command `create_btc_htlc`: command create_btc_htlc missing required "
                   "key secretHex"},
        RejectCase{"first failing argument wins", "create_btc_htlc", &kBtcHtlc,
                   json{{"locktime", -1}, {"buyerPubkeyHex", 7}},
                   "invalid args `buyerPubkeyHex` for command `create_btc_htlc`: invalid type: integer `7`, expected "
                   "a string"},
        RejectCase{"keys lacking a member", "get_history", &kHistory,
                   json{{"keys", without(full_keys(), "dilithium_secret_hex")}},
                   "invalid args `keys` for command `get_history`: missing field `dilithium_secret_hex`"},
        RejectCase{"keys not an object", "get_history", &kHistory, json{{"keys", "x"}},
                   "invalid args `keys` for command `get_history`: invalid type: string \"x\", expected struct "
                   "WalletKeys"},
        RejectCase{"amount as text", "send_vorlcoin", &kSendVorl, with(send_args(), "amount", "2"),
                   "invalid args `amount` for command `send_vorlcoin`: invalid type: string \"2\", expected f64"},
        RejectCase{"timeout negative", "send_vorlcoin", &kSendVorl, with(send_args(), "htlcTimeout", -1),
                   "invalid args `htlcTimeout` for command `send_vorlcoin`: invalid value: integer `-1`, expected u64"},
        RejectCase{"arguments not an object", "get_history", &kHistory, json::array(),
                   "invalid args `keys` for command `get_history`: invalid type: sequence, expected a map"}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter's name, so
      // "fractional sats" becomes "fractional_sats". Labels must still differ after this change,
      // since two tests of a suite cannot share a name.
      std::string n = info.param.label;
      for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// JSON does not mark 2 as a float, so a page sending a round amount sends an integer. It must
// decode as 2.0, and the two null optionals must come out empty.
TEST(DecodeArgs, IntegerAmountReadsAsFloat) {
  auto r = decode_args("send_vorlcoin", kSendVorl, send_args());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->num("amount"), 2.0);
  EXPECT_FALSE(r->opt_str("htlcHashHex").has_value());
  EXPECT_FALSE(r->opt_u64("htlcTimeout").has_value());
}

TEST(DecodeArgs, OptionalsAbsentNullOrPresent) {
  auto left_out = decode_args("generate_pro_wallet", kGenerate, json::object());
  auto null = decode_args("generate_pro_wallet", kGenerate, json{{"phraseOption", nullptr}});
  auto given = decode_args("generate_pro_wallet", kGenerate, json{{"phraseOption", "abc"}});
  ASSERT_TRUE(left_out && null && given);
  EXPECT_FALSE(left_out->opt_str("phraseOption").has_value());
  EXPECT_FALSE(null->opt_str("phraseOption").has_value());
  // An empty optional never equals a plain value, so this also proves that the argument was
  // present.
  EXPECT_EQ(given->opt_str("phraseOption"), "abc");

  // 18446744073709551615 is the highest u64. A double cannot hold it exactly, so a decoder that
  // went through floating point would not give the same number back.
  auto hashed = decode_args("send_vorlcoin", kSendVorl,
                            with(with(send_args(), "htlcHashHex", "beef"), "htlcTimeout", 18446744073709551615ull));
  ASSERT_TRUE(hashed.has_value()) << hashed.error();
  EXPECT_EQ(hashed->opt_str("htlcHashHex"), "beef");
  EXPECT_EQ(hashed->opt_u64("htlcTimeout"), 18446744073709551615ull);
}

TEST(DecodeArgs, BoundsAndExtraMembers) {
  // The highest u32 is accepted here, where the table above refuses the next integer. The
  // undeclared `extra` is ignored rather than refused.
  auto top = decode_args("create_btc_htlc", kBtcHtlc, with(with(kHtlcOk, "locktime", 4294967295ull), "extra", 1));
  ASSERT_TRUE(top.has_value()) << top.error();
  EXPECT_EQ(top->u32("locktime"), 4294967295u);
  auto sats =
      decode_args("create_lightning_invoice", kInvoice, with(kInvoiceOk, "amountSats", 18446744073709551615ull));
  ASSERT_TRUE(sats.has_value()) << sats.error();
  EXPECT_EQ(sats->u64("amountSats"), 18446744073709551615ull);
  auto keys = decode_args("get_history", kHistory, json{{"keys", full_keys()}});
  ASSERT_TRUE(keys.has_value()) << keys.error();
  EXPECT_EQ(keys->keys("keys").dilithium_secret_hex, "dd");
}

// --- through the registry -----------------------------------------------------------------

TEST(Dispatch, VersionIsInlineAndFixed) {
  // The callback writes this local by reference, which works because an inline command calls it
  // during dispatch.
  bool answered = false;
  dispatch("get_version", json::object(), [&](Result<Json> r) {
    answered = true;
    // Inside a lambda a failed ASSERT leaves the lambda only; the test itself goes on to the check
    // of `answered`.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(reply_text(r), R"({"ok":"2.1.7"})");
  });
  EXPECT_TRUE(answered) << "an inline command answers before dispatch returns";
}

TEST(Dispatch, UnknownOrMiscasedNameIsRejected) {
  // Names are matched with their case. The empty name is an unknown command like another, and its
  // message simply has two spaces in a row: "command  not found".
  for (const char* name : {"no_such_command", "Get_Version", ""}) {
    auto r = call_command(name, json::object());
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error(), std::string("command ") + name + " not found");
    EXPECT_TRUE(r.error().is(AppError::CommandNotFound)) << name;
  }
}

TEST(Dispatch, VaultCommandsDecodeTheirArguments) {
  // Gives the vault commands a temporary home, so that no vault exists at the start and the file
  // looked for below would be the work of this test.
  test::TempHome home;
  auto exists = call_command("vault_exists", json::object());
  ASSERT_TRUE(exists.has_value()) << exists.error();
  EXPECT_EQ(*exists, Json(false));

  // `password` is present and `keysJsonString` is not, so decoding must refuse the call before the
  // handler runs; the missing vault file further down confirms it.
  auto missing = call_command("encrypt_vault", json{{"password", "pw"}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            "invalid args `keysJsonString` for command `encrypt_vault`: command encrypt_vault missing required key "
            "keysJsonString");
  EXPECT_FALSE(std::filesystem::exists(home.wallet_dir() / ".vorlcoin_vault"));

  // A task command reads its arguments at the start of its task and answers from there.
  auto wrong = call_command("unlock_vault", json{{"password", 1234}});
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error(),
            "invalid args `password` for command `unlock_vault`: invalid type: integer `1234`, expected a string");
}

// An accessor naming an argument that was not decoded, or of another type: a checked build
// stops there; the released program throws (the registry's guard answers with an internal error).
TEST(ArgsDeathTest, AccessorsNameADecodedArgumentOfTheirType) {
  // Runs each death test in a fresh start of the test program instead of a bare fork, which is the
  // dependable way when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Filled by hand, without decoding: `amount` holds a double and `label` a string, so each
  // accessor below either matches the stored type or does not.
  Args args;
  args.set("amount", 2.5);
  args.set("label", std::string("x"));
  EXPECT_EQ(args.num("amount"), 2.5);
  EXPECT_EQ(args.str("label"), "x");
#ifdef NDEBUG
  // The key exists but holds a double, so the variant access throws; with `missing` below it is
  // the lookup of the key that throws.
  EXPECT_THROW((void)args.u64("amount"), std::bad_variant_access);
  EXPECT_THROW((void)args.str("missing"), std::out_of_range);
#else
  // The expected text is a regular expression, hence the escaped parentheses. One check covers
  // both faults, a key that is absent and a value of another type.
  EXPECT_DEATH((void)args.u64("amount"), "check `holds<T>\\(key\\)' failed");
  EXPECT_DEATH((void)args.str("missing"), "check `holds<T>\\(key\\)' failed");
  EXPECT_DEATH((void)args.keys("label"), "check `holds<T>\\(key\\)' failed");
#endif
}

TEST(Dispatch, AHandlerThatThrowsAnswersAnInternalError) {
  // thrown_answer() takes no argument: it reads the exception being handled, so it has to be
  // called from inside a catch block.
  const auto answer_to = [](auto thrown) -> Result<Json> {
    try {
      throw thrown;
    } catch (...) {
      return thrown_answer();
    }
  };
  const Result<Json> standard = answer_to(std::runtime_error("map::at"));
  ASSERT_FALSE(standard.has_value());
  EXPECT_EQ(standard.error(), "❌ Erreur interne : map::at");
  EXPECT_EQ(standard.error(), internal_error_text("map::at"));
  EXPECT_TRUE(standard.error().is(AppError::CommandThrew));
  // An int has no what(), so the fixed word "exception" takes the place of the detail.
  const Result<Json> other = answer_to(7);
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error(), "❌ Erreur interne : exception");
}

TEST(ReplyText, WireForms) {
  EXPECT_EQ(reply_text(Json(nullptr)), R"({"ok":null})");
  EXPECT_EQ(reply_text(fail("❌ \"non\"")), R"({"error":"❌ \"non\""})");
  // JSON has no form for NaN, so it goes out as null and looks the same to the page as a null
  // answer.
  EXPECT_EQ(reply_text(Json(std::nan(""))), R"({"ok":null})");
}

}  // namespace
}  // namespace vorl::app
