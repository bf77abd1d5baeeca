// The order book commands against the fake node behind the fake Tor network, checked from what
// the node received and what the page gets back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>

#include "fakes/node_over_tor.h"
#include "support/error_text.h"
#include "swap/cancel_order.h"
#include "swap/get_active_swaps.h"
#include "swap/get_dark_pool.h"
#include "swap/submit_order.h"

namespace {

using namespace vorl;
using fake::HttpReply;

// Whole seconds, the unit of `expires_at`, so a reading taken before and after a call can bracket
// the expiry it sets.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Googletest builds a new fixture for each test, so replies set and requests recorded in one test
// do not reach the next. Within a test they stay until replaced or cleared.
class OrderBook : public ::testing::Test {
 protected:
  test::NodeOverTor env;
};

TEST_F(OrderBook, OrderBodyAsTheNodeReceivesIt) {
  swap::OrderRequest r{"sell", 1.5, 0.57, "tb1qmaker", "02abcd", "a1b2"};
  // The command reads the clock itself, so the exact expiry is unknown here; the two readings
  // around the call give its bounds.
  const auto before = unix_now();
  ASSERT_EQ(test::run_task(swap::submit_order(r)), Result<std::nullptr_t>(nullptr));
  const auto after = unix_now();
  const auto got = env.node.requests_for("/order");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  const std::string& body = got[0].body;
  const Json parsed = Json::parse(body);
  // Since dumping the parsed value gives the body back byte for byte, the member order read below
  // is also the order that was sent.
  EXPECT_EQ(parsed.dump(), body);  // compact
  std::vector<std::string> names;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) names.push_back(it.key());
  EXPECT_EQ(names, (std::vector<std::string>{"amount_flames", "btc_address", "btc_pubkey", "expires_at", "id",
                                             "order_type", "price_sats", "vorl_address"}));
  EXPECT_TRUE(body.starts_with("{\"amount_flames\":1500000000,")) << body;
  EXPECT_TRUE(body.ends_with(",\"vorl_address\":\"a1b2\"}")) << body;
  // 0.57 has no exact double: times 100,000,000 it falls just under 57,000,000, and dropping the
  // fraction leaves 56,999,999.
  EXPECT_EQ(parsed["price_sats"], 56999999u);
  EXPECT_EQ(parsed["order_type"], "sell");
  EXPECT_EQ(parsed["btc_address"], "tb1qmaker");
  EXPECT_EQ(parsed["btc_pubkey"], "02abcd");
  // The id is drawn at random, so only its shape can be checked: eight lowercase hex digits.
  EXPECT_TRUE(std::regex_match(parsed["id"].get<std::string>(), std::regex("[0-9a-f]{8}")));
  const auto expires = parsed["expires_at"].get<std::int64_t>();
  // An order lives two hours, 7200 seconds, from a moment between the two clock readings.
  EXPECT_GE(expires, before + 7200);
  EXPECT_LE(expires, after + 7200);
}

TEST_F(OrderBook, AmountConversionsTruncateAndSaturate) {
  struct Case {
    double amount, price;
    std::uint64_t flames, sats;
  };
  // Amounts are scaled by 10^9 and prices by 10^8. Negative and NaN inputs become 0. 1e12 scales
  // to 10^21 and 10^20, both past the 64-bit maximum of about 1.8 * 10^19, so both are held there.
  // 1e-10 and 1e-9 each scale to 0.1, which truncates to 0.
  const Case cases[] = {
      {1.5, 0.57, 1'500'000'000, 56'999'999}, {2, 0.0001, 2'000'000'000, 10'000},   {-1, -0.5, 0, 0},
      {std::nan(""), std::nan(""), 0, 0},     {1e12, 1e12, UINT64_MAX, UINT64_MAX}, {1e-10, 1e-9, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    // The current time is an argument here, so the expiry is exact: 1000 + 7200 = 8200.
    const auto o = swap::make_order({"buy", c.amount, c.price, "", "", ""}, 1'000);
    EXPECT_EQ(o.amount_flames, c.flames);
    EXPECT_EQ(o.price_sats, c.sats);
    EXPECT_EQ(o.expires_at, 8'200);
  }
  // Same second, same expiry; ids drawn afresh.
  const auto a = swap::make_order({"buy", 1, 1, "", "", ""}, 5);
  const auto b = swap::make_order({"buy", 1, 1, "", "", ""}, 5);
  EXPECT_EQ(a.expires_at, b.expires_at);
  EXPECT_NE(a.id, b.id);
  // The first 38 characters are 17 for the brace, name and colon, 20 digits and the comma. The
  // saturated amount must be written as a plain unsigned integer, neither negative nor in exponent
  // form.
  EXPECT_EQ(swap::order_body(swap::make_order({"buy", 1e12, -1, "", "", ""}, 0)).value().substr(0, 38),
            "{\"amount_flames\":18446744073709551615,");
}

TEST_F(OrderBook, SubmitPassesTheExchangeErrorOn) {
  env.node.set("POST", "/order", HttpReply::status(503, "Service Unavailable"));
  const auto r = test::run_task(swap::submit_order({"buy", 1, 1, "a", "b", "c"}));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().text().starts_with("Erreur HTTP: HTTP/1.1 503")) << r.error().text();
}

TEST_F(OrderBook, CancelSendsTheIdAsOneEncodedSegment) {
  struct Case {
    std::string id, path;
  };
  // The id becomes part of the request path. A raw slash would add a segment, a dot segment could
  // be resolved away, and a raw CR LF would end the request line and start a header. Encoding
  // works on UTF-8 bytes, so é gives two escapes, %C3%A9. An empty id is still sent, as `/order/`.
  const Case cases[] = {
      {"0a1b2c3d", "/order/0a1b2c3d"},
      {"DEADbeef", "/order/DEADbeef"},
      {"a b/../c\r\nX-Evil: 1", "/order/a%20b%2F%2E%2E%2Fc%0D%0AX-Evil%3A%201"},
      {".", "/order/%2E"},
      {"..", "/order/%2E%2E"},
      {"v1.2", "/order/v1%2E2"},
      {"50%?#é", "/order/50%25%3F%23%C3%A9"},
      {"", "/order/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Without this the requests of earlier cases would add up and the count of one below would
    // fail from the second case on.
    env.node.clear_requests();
    EXPECT_EQ(test::run_task(swap::cancel_order(c.id)), Result<std::string>("Ordre annulé avec succès"));
    const auto got = env.node.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "DELETE");
    EXPECT_EQ(got[0].path, c.path);
    EXPECT_TRUE(got[0].raw.starts_with("DELETE " + c.path + " HTTP/1.1\r\nHost: ")) << got[0].raw;
    // Only the headers are searched, because the encoded path rightly contains the text X-Evil.
    EXPECT_EQ(got[0].headers.find("X-Evil"), std::string::npos);
  }
  // The failure is set after the loop, since it matches every id and would make the cases above
  // fail.
  env.node.set("DELETE", "/order/*", HttpReply::status(404, "Not Found"));
  const auto r = test::run_task(swap::cancel_order("0a1b2c3d"));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().text().starts_with("Erreur HTTP: HTTP/1.1 404")) << r.error().text();
}

// A valid order with its members shuffled, a negative expiry and an unknown member. The `id`
// nested inside `extra` must not count as a duplicate of the order's own.
const char* const kOrder =
    R"({"expires_at":-5,"vorl_address":"v","btc_pubkey":"p","btc_address":"b","price_sats":12345,)"
    R"("amount_flames":2500000000,"order_type":"sell","id":"deadbeef","extra":[1,{"id":2}]})";
// The same order as the page gets it: members in a fixed order, whatever order the node used, and
// the unknown one gone.
const char* const kOrderInTableOrder =
    R"({"id":"deadbeef","order_type":"sell","amount_flames":2500000000,"price_sats":12345,"btc_address":"b",)"
    R"("btc_pubkey":"p","vorl_address":"v","expires_at":-5})";

// Changes one member of a valid order, so that a refusal can only come from that member. `value`
// is JSON text: `"1"` with its quotes is a string, 1.0 stays a floating point number, and an empty
// `value` removes the member.
std::string order_with(const std::string& member, const std::string& value) {
  Json o = Json::parse(kOrderInTableOrder);
  if (value.empty()) o.erase(member);
  else o[member] = Json::parse(value);
  return o.dump();
}

TEST_F(OrderBook, DarkPoolIsReadStrictly) {
  struct Case {
    std::string body;
    std::string want;  // the page's JSON, or "!" + the error text (or its start)
  };
  // The numbers sit on the edges: 9223372036854775808 is one more than an i64 holds, and column
  // 129 is the first bracket past 128 open levels.
  const Case cases[] = {
      {"[]", "[]"},
      {" \r\n[ ]\t ", "[]"},
      {std::string("[") + kOrder + "," + kOrder + "]",
       std::string("[") + kOrderInTableOrder + "," + kOrderInTableOrder + "]"},
      {"[] x", "!parse error at line 1, column 4: syntax error while parsing value - invalid literal"},
      {"[][]",
       "!parse error at line 1, column 3: syntax error while parsing value - unexpected '['; expected end of input"},
      {"pas du json",
       "!parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: 'p'"},
      {"", "!parse error at line 1, column 1: syntax error while parsing value - unexpected end of input"},
      {"{}", "!invalid type: map, expected a sequence"},
      {"[1]", "!invalid type: integer `1`, expected struct Order"},
      {"[" + order_with("expires_at", "") + "]", "!missing field `expires_at`"},
      {"[" + order_with("id", "") + "]", "!missing field `id`"},
      {"[" + order_with("amount_flames", "\"1\"") + "]", "!invalid type: string \"1\", expected u64"},
      {"[" + order_with("price_sats", "-1") + "]", "!invalid value: integer `-1`, expected u64"},
      {"[" + order_with("price_sats", "1.0") + "]", "!invalid type: floating point `1.0`, expected u64"},
      {"[" + order_with("expires_at", "9223372036854775808") + "]",
       "!invalid value: integer `9223372036854775808`, expected i64"},
      {"[" + order_with("expires_at", "null") + "]", "!invalid type: null, expected i64"},
      {"[" + order_with("btc_address", "7") + "]", "!invalid type: integer `7`, expected a string"},
      {R"([{"id":"a","id":"b"}])", "!duplicate field `id`"},
      // Refused before anything is built, however deep the node nests.
      {std::string(100000, '[') + std::string(100000, ']'), "!recursion limit exceeded at line 1, column 129"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    env.node.set("GET", "/pool", HttpReply::ok(c.body));
    const auto r = test::run_task(swap::get_dark_pool());
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(r.has_value()) << r->dump();
      // Only the start is compared, so a case may give just the stable part of a longer parser
      // message.
      EXPECT_TRUE(r.error().text().starts_with(c.want.substr(1))) << r.error().text();
    } else {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(r->dump(), c.want);
    }
  }
  env.node.set("GET", "/pool", HttpReply::status(500, "Internal Server Error"));
  const auto down = test::run_task(swap::get_dark_pool());
  ASSERT_FALSE(down.has_value());
  EXPECT_TRUE(down.error().text().starts_with("Erreur HTTP: HTTP/1.1 500")) << down.error().text();
}

// Only the two addresses and the hash vary: the addresses decide whose swap it is, and the hash
// tells which ones were kept.
Json contract(const std::string& buyer_btc, const std::string& seller_vorl, const std::string& hash) {
  return Json{{"htlc_hash", hash},
              {"htlc_secret", "5e"},
              {"btc_amount_sats", 100000},
              {"vorl_amount_flames", 2000000000},
              {"seller_btc_pubkey", "03me"},
              {"seller_vorl_address", seller_vorl},
              {"buyer_btc_pubkey", "02me"},
              {"buyer_btc_address", buyer_btc},
              {"note", "dropped"}};
}

TEST_F(OrderBook, ActiveSwapsAreOursOnlyAndNeverAnError) {
  // h1 matches by buyer address alone, h2 by seller address alone, and h3 by both yet must be
  // listed once. h4 matches neither. h5 differs only in case, which shows that the comparison is
  // exact.
  Json all =
      Json::array({contract("tb1me", "other", "h1"), contract("tb1other", "vme", "h2"), contract("tb1me", "vme", "h3"),
                   contract("tb1other", "other", "h4"), contract("TB1ME", "VME", "h5")});
  struct Case {
    std::string body;
    std::vector<std::string> hashes;
  };
  // A body that cannot be read gives an empty list, not an error. It is all or nothing: in the
  // last case the valid h1 is dropped because the entry after it lacks its other members.
  const Case cases[] = {
      {all.dump(), {"h1", "h2", "h3"}},
      {"[]", {}},
      {"pas du json", {}},
      {all.dump() + " x", {}},
      {"[" + contract("tb1me", "vme", "h1").dump() + ",{\"htlc_hash\":\"h2\"}]", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    env.node.set("GET", "/swaps", HttpReply::ok(c.body));
    const auto r = test::run_task(swap::get_active_swaps("tb1me", "vme"));
    ASSERT_TRUE(r.has_value()) << r.error();
    std::vector<std::string> hashes;
    for (const auto& s : *r) hashes.push_back(s["htlc_hash"]);
    EXPECT_EQ(hashes, c.hashes);
  }
  env.node.set("GET", "/swaps", HttpReply::ok(Json::array({contract("tb1me", "vme", "h3")}).dump()));
  // The whole text is compared to fix the member order and to show that `note` is left out while
  // the secret is passed on.
  EXPECT_EQ(test::run_task(swap::get_active_swaps("tb1me", "vme"))->dump(),
            R"([{"buyer_btc_address":"tb1me","buyer_btc_pubkey":"02me","seller_vorl_address":"vme",)"
            R"("seller_btc_pubkey":"03me","vorl_amount_flames":2000000000,"btc_amount_sats":100000,)"
            R"("htlc_secret":"5e","htlc_hash":"h3"}])");
  // An HTTP failure is still reported as an error, so the page can tell an unreachable node from
  // having no swaps.
  env.node.set("GET", "/swaps", HttpReply::status(502, "Bad Gateway"));
  const auto down = test::run_task(swap::get_active_swaps("tb1me", "vme"));
  ASSERT_FALSE(down.has_value());
  EXPECT_TRUE(down.error().text().starts_with("Erreur HTTP: HTTP/1.1 502")) << down.error().text();
}

}  // namespace
