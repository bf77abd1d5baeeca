// Every command that reads the node, against a node that fails in each way a broken or hostile
// one can: each command answers within its bound with a text (never a figure made from a
// broken answer), and the exchange lock is free again afterwards.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "crypto/blake3.h"
#include "crypto/hex.h"
#include "fakes/node_over_tor.h"
#include "support/call_command.h"
#include "support/error_text.h"

namespace vorl::app {
namespace {

using fake::HttpReply;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::size_t kTestAnswerLimit = 1024 * 1024;
constexpr char kGarbage[] = "\x16\x03\x01\x02\x00\xff\xfe garbage\r\n\r\n[]";

json any_keys() {
  json k = json::object();
  for (const char* m : {"mnemonic", "btc_address", "btc_pubkey_hex", "vorl_address", "master_seed_hex",
                        "kyber_secret_hex", "dilithium_public_hex", "dilithium_secret_hex"})
    k[m] = "ab";
  return k;
}

struct Command {
  const char* name;
  json args;
};

// The commands that read or write the node, with arguments that reach the node.
std::vector<Command> node_commands() {
  return {
      {"get_network_info", json::object()},
      {"get_total_supply", json::object()},
      {"get_current_jackpot", json::object()},
      {"get_vorl_balance", json{{"keys", any_keys()}}},
      {"get_history", json{{"keys", any_keys()}}},
      {"get_dark_pool", json::object()},
      {"get_active_swaps", json{{"btcAddress", "tb1q"}, {"vorlAddress", "a1"}}},
      {"submit_order", json{{"orderType", "buy"},
                            {"amount", 1},
                            {"price", 0.0001},
                            {"btcAddress", "tb1q"},
                            {"btcPubkey", "02"},
                            {"vorlAddress", "a1"}}},
      {"cancel_order", json{{"orderId", "0a1b2c3d"}}},
      {"send_vorlcoin", json{{"recipientKyberHex", "ab"},
                             {"amount", 1},
                             {"senderDilithiumSecretHex", "ab"},
                             {"senderDilithiumPublicHex", "ab"},
                             {"senderKyberSecretHex", "ab"},
                             {"senderKyberPublicHex", "ab"}}},
      {"buy_lottery_ticket", json{{"senderDilithiumSecretHex", "ab"},
                                  {"senderDilithiumPublicHex", "ab"},
                                  {"senderKyberSecretHex", "ab"},
                                  {"senderKyberPublicHex", "ab"}}},
      {"get_swap_status", json{{"swaps", json::array()}, {"btcPubkeyHex", "02"}, {"vorlAddress", "a1"}}},
      {"claim_vorlcoin_swap", json{{"secret", "00"},
                                   {"hash", crypto::hex_encode(crypto::blake3(std::vector<std::uint8_t>{0}))},
                                   {"vorlAddress", "a1"},
                                   {"amount", 1}}},
      {"refund_vorlcoin_swap", json{{"hash", "ab"}, {"vorlAddress", "a1"}, {"amount", 1}}},
  };
}

// Every path those commands use.
void answer_every_path(fake::FakeNode& node, const HttpReply& reply) {
  for (const char* path : {"/info", "/supply", "/jackpot", "/all_transactions", "/pool", "/swaps"})
    node.set("GET", path, reply);
  node.set("POST", "/order", reply);
  node.set("DELETE", "/order/*", reply);
}

// Past both bounds: the answer bound of the commands that hold their answer, and the one
// element the ledger list's readers hold (they hold nothing else).
HttpReply endless_body() {
  HttpReply r;
  r.parts.push_back("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[");
  const fake::ReplyPart zeros(std::string(64 * 1024, '0'));
  for (int i = 0; i < 17 * 16 + 1; ++i) r.parts.push_back(zeros);  // 17 MiB
  return std::move(r).then_silent();
}

// The commands that read the ledger list, as it arrives rather than whole.
bool reads_the_list(const std::string& command) {
  for (const char* c : {"get_vorl_balance", "get_history", "send_vorlcoin", "buy_lottery_ticket", "get_swap_status",
                        "claim_vorlcoin_swap", "refund_vorlcoin_swap"})
    if (command == c) return true;
  return false;
}

class NodeFaults : public ::testing::Test {
 protected:
  void SetUp() override { node::testing::set_node_response_limit(kTestAnswerLimit); }
  void TearDown() override { node::testing::reset_read_rules(); }
  test::NodeOverTor env;
};

// Transport faults: whatever the command, the answer is the exchange's own error text.
TEST_F(NodeFaults, TransportFaultsAreErrorsForEveryCommand) {
  struct Fault {
    const char* name;
    HttpReply reply;
    std::string error_start;
    std::string list_error_start;  // for the list's readers, when it differs
  };
  const Fault faults[] = {
      {"connection dropped at once", HttpReply::raw(""), "Réponse corrompue", ""},
      {"dropped inside the header block", HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Le"), "Réponse corrompue", ""},
      {"garbage", HttpReply::raw(std::string(kGarbage, sizeof kGarbage - 1)), "Erreur HTTP: ", ""},
      {"endless body", endless_body(), "Erreur lecture: réponse de plus de 1 Mio",
       "Erreur lecture: transaction de plus de 16 Mio"},
  };
  for (const auto& f : faults) {
    answer_every_path(env.node, f.reply);
    for (const auto& c : node_commands()) {
      SCOPED_TRACE(std::string(f.name) + " / " + c.name);
      const auto start = Clock::now();
      auto got = test::call_command(c.name, c.args);
      EXPECT_LT(Clock::now() - start, seconds(4));
      ASSERT_FALSE(got.has_value()) << got->dump();
      const std::string& expected =
          reads_the_list(c.name) && !f.list_error_start.empty() ? f.list_error_start : f.error_start;
      EXPECT_EQ(got.error().text().rfind(expected, 0), 0u) << got.error().text();
    }
  }
}

// A body cut short: an answer that declared its length and ends before it (closed, or silent
// past the longer wait) is an error for every command, never a short answer read as a figure;
// one without a declared length stalled in the middle is read as it came (five seconds of
// silence), and every reader that needs a whole answer refuses it.
TEST_F(NodeFaults, TruncatedBodiesNeverBecomeFigures) {
  node::testing::set_read_silences(seconds(5), milliseconds(1500));
  struct Fault {
    const char* name;
    HttpReply reply;
    Clock::duration bound;
    const char* only;  // one command (each stall costs its silence), or every one
    bool declared;     // the answer declared a length it never reached
  };
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  const Fault faults[] = {
      {"huge Content-Length, then closed",
       HttpReply::raw(head + "Content-Length: 18446744073709551615\r\n\r\n[{\"id\":\"0a"), seconds(4), nullptr, true},
      {"Content-Length beyond any size, then closed",
       HttpReply::raw(head + "Content-Length: 99999999999999999999999\r\n\r\n7"), seconds(4), nullptr, true},
      {"short of its Content-Length, then closed", HttpReply::raw(head + "Content-Length: 3\r\n\r\n42"), seconds(4),
       nullptr, true},
      {"stall short of its Content-Length",
       HttpReply::raw(head + "Content-Length: 400\r\n\r\n[{\"id\":\"0a").then_silent(), seconds(4), "get_total_supply",
       true},
      {"stall in the middle of a body without a length", HttpReply::raw(head + "\r\n[{\"id\":\"0a").then_silent(),
       seconds(9), "get_dark_pool", false},
  };
  for (const auto& f : faults) {
    answer_every_path(env.node, f.reply);
    for (const auto& c : node_commands()) {
      if (f.only && std::string(f.only) != c.name) continue;
      SCOPED_TRACE(std::string(f.name) + " / " + c.name);
      const auto start = Clock::now();
      auto got = test::call_command(c.name, c.args);
      EXPECT_LT(Clock::now() - start, f.bound);
      const std::string name = c.name;
      if (f.declared) {
        ASSERT_FALSE(got.has_value()) << got->dump();
        EXPECT_EQ(got.error().text().rfind("Erreur lecture: réponse coupée (", 0), 0u) << got.error().text();
      } else if (name == "get_total_supply" || name == "get_current_jackpot") {
        // A bare integer or 0, whatever came: an unreadable figure reads as none at all.
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*got, Json(0));
      } else if (name == "get_active_swaps") {
        // The order book's own rule: an unreadable list of swaps is shown as none.
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*got, Json::array());
      } else if (name == "submit_order" || name == "cancel_order") {
        // Judged by the status line alone: the node said 200.
        EXPECT_TRUE(got.has_value()) << got.error();
      } else {
        EXPECT_FALSE(got.has_value()) << got->dump();
      }
    }
  }
}

// A few bytes announcing a gibibyte commit no gibibyte: the length only sizes the buffer, up to
// twice what has come (the heap's wipe on free would otherwise write the whole reservation).
TEST_F(NodeFaults, AHugeDeclaredLengthReservesNothingItDidNotReceive) {
  node::testing::set_node_response_limit(node::kMaxNodeResponseBytes);
  env.node.set("GET", "/supply", HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n123456789012"));
  rusage before{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
  const auto got = test::call_command("get_total_supply", json::object());
  rusage after{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(
      got.error(),
      "Erreur lecture: réponse coupée (" +
          std::to_string(std::string("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n").size() + 12) +
          " octets reçus sur " +
          std::to_string(std::string("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n").size() + 1073741824) +
          ")");
  // Peak resident memory in KiB: a gibibyte reserved and wiped would add a million.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
}

// A node that keeps an answer alive by trickling it ends with an error once the answer has
// fallen below the minimum average rate, and the exchange lock is free again.
TEST_F(NodeFaults, ATrickledAnswerEndsWithAnError) {
  node::testing::set_slow_answer_rule(milliseconds(400), 16 * 1024);
  HttpReply trickle;
  trickle.parts.push_back("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[");
  for (int i = 0; i < 100; ++i) trickle.parts.push_back("0,");
  trickle.gap = milliseconds(50);  // 5 s in all, never silent for long
  env.node.set("GET", "/all_transactions", std::move(trickle));
  const auto start = Clock::now();
  const auto got = test::call_command("get_vorl_balance", json{{"keys", any_keys()}});
  EXPECT_LT(Clock::now() - start, milliseconds(2500));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "Erreur lecture: réponse trop lente");
  env.node.set("GET", "/supply", HttpReply::ok("42"));
  EXPECT_EQ(test::call_command("get_total_supply", json::object()), Result<Json>(Json(42)));
}

// Commands started together while the node fails all finish, and the exchange lock they queue
// on is free afterwards: the next command gets the real answer at once.
TEST_F(NodeFaults, TheLockQueueDrains) {
  answer_every_path(env.node, HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Le"));
  std::vector<std::future<Result<Json>>> calls;
  for (int round = 0; round < 3; ++round)
    for (const auto& c : node_commands())
      calls.push_back(std::async(std::launch::async, [c] { return test::call_command(c.name, c.args); }));
  for (auto& call : calls) {
    ASSERT_EQ(call.wait_for(seconds(30)), std::future_status::ready);
    EXPECT_FALSE(call.get().has_value());
  }
  env.node.set("GET", "/supply", HttpReply::ok("42"));
  const auto start = Clock::now();
  EXPECT_EQ(test::call_command("get_total_supply", json::object()), Result<Json>(Json(42)));
  EXPECT_LT(Clock::now() - start, seconds(2));
}

}  // namespace
}  // namespace vorl::app
