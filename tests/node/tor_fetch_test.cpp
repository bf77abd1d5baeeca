// The node exchange against the fake node behind the fake Tor network: answer shapes,
// errors, the exchange lock, and the same answers as seen by vorl-call.
#include "node/tor_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/check.h"
#include "fakes/node_over_tor.h"
#include "fakes/run_program.h"
#include "support/error_text.h"

namespace vorl::node {
namespace {

using fake::HttpReply;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// One answer of the node and what tor_fetch must make of it. expected holds either the body or the
// full error text.
struct Case {
  const char* name;
  HttpReply reply;
  Result<std::string> expected;
  const char* log_needle;  // a line that must have been logged ("" for none)
};

// The expected bodies are what is left after dechunking and trimming; an error for a bad status
// quotes the whole head, without the blank line that ends it.
std::vector<Case> answer_cases() {
  // The length of 4 is that of the body "nope", which the error text leaves out.
  const std::string not_found_head =
      "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 4\r\nConnection: close";
  // Sizes in the log are counted after trimming: the first body has 12 bytes on the wire and 7 in
  // the result. Sizes in the errors for cut answers include the head: 49 bytes of head and 3 of
  // body make 52 received, and 49 + 99999999999 makes the 100000000048 announced. A length too
  // large for an integer leaves no total to quote, so that error gives the received count alone.
  return {
      {"content_length", HttpReply::ok("  {\"a\":1}\n\t "), std::string("{\"a\":1}"),
       "🎯 [TOR] Extraction réussie (7 octets)"},
      {"one_chunk", HttpReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
       std::string("hello"), "🧩 [TOR] Découpage Chunked détecté. Reconstruction en cours..."},
      {"chunk_extension",
       HttpReply::raw(
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;name=x\r\nabc\r\n0\r\n\r\n"),
       std::string("hello"), ""},
      {"oversize_chunk", HttpReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nff\r\nabc"),
       std::string("helloabc"), ""},
      {"utf8_split_across_chunks", HttpReply::chunked({"caf\xC3", "\xA9 ok"}), std::string("café ok"), ""},
      {"marker_upper_case", HttpReply::chunked({"hel", "lo"}, "TRANSFER-ENCODING: CHUNKED"), std::string("hello"), ""},
      {"marker_without_space", HttpReply::chunked({"hello"}, "Transfer-Encoding:chunked"),
       std::string("5\r\nhello\r\n0"), ""},
      {"status_404", HttpReply::status(404, "Not Found", "nope"), fail("Erreur HTTP: " + not_found_head), ""},
      {"status_200_without_reason", HttpReply::raw("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\n{}"),
       fail("Erreur HTTP: HTTP/1.1 200\r\nContent-Length: 2"), ""},
      // Success is the status line's code: "200 OK" in another line or in a reason phrase
      // does not make a refusal a success.
      {"status_500_with_200_ok_in_a_header",
       HttpReply::raw("HTTP/1.1 500 Internal Server Error\r\nX-Note: 200 OK\r\nContent-Length: 2\r\n\r\n{}"),
       fail("Erreur HTTP: HTTP/1.1 500 Internal Server Error\r\nX-Note: 200 OK\r\nContent-Length: 2"), ""},
      {"status_404_with_reason_200_ok", HttpReply::raw("HTTP/1.1 404 200 OK\r\n\r\n{}"),
       fail("Erreur HTTP: HTTP/1.1 404 200 OK"), ""},
      {"status_line_not_http", HttpReply::raw("XTTP/1.1 200 OK\r\n\r\n{}"), fail("Erreur HTTP: XTTP/1.1 200 OK"), ""},
      {"http_1_0_200_ok", HttpReply::raw("HTTP/1.0 200 OK\r\n\r\n{}"), std::string("{}"), ""},
      {"empty_answer", HttpReply::raw(""), fail("Réponse corrompue"), "❌ [TOR] Réponse inexploitable (0 octets)"},
      // Content-Length only sizes the buffer: the body is what the stream carries.
      {"content_length_shorter_than_body", HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n[1,2,3]"),
       std::string("[1,2,3]"), ""},
      // A body that ends short of its declared length is a cut answer, never a short one.
      {"content_length_longer_than_body", HttpReply::raw("HTTP/1.1 200 OK\r\ncontent-length:  99999999999\r\n\r\n[1]"),
       fail("Erreur lecture: réponse coupée (52 octets reçus sur 100000000048)"), ""},
      {"content_length_beyond_any_size",
       HttpReply::raw("HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 99999999999999999999999999\r\n\r\n[1]"),
       fail("Erreur lecture: réponse coupée (66 octets reçus)"), ""},
      // A chunked answer's Content-Length is not its size.
      {"chunked_with_content_length",
       HttpReply::raw(
           "HTTP/1.1 200 OK\r\nContent-Length: 900\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"),
       std::string("ok"), ""},
      {"content_length_not_a_number", HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n[1]"),
       std::string("[1]"), ""},
      {"white_space_body", HttpReply::ok(" \t\r\n \xC2\xA0"), std::string(""),
       "🎯 [TOR] Extraction réussie (0 octets)"},
  };
}

class TorFetchTest : public ::testing::Test {
 protected:
  // Built anew for each test, so the lists of requests and proxy connections start empty.
  test::NodeOverTor env;
};

TEST_F(TorFetchTest, AnswerShapes) {
  for (auto& c : answer_cases()) {
    SCOPED_TRACE(c.name);
    // Replaces the reply set by the previous round under the same path.
    env.node.set("GET", "/case", c.reply);
    ::testing::internal::CaptureStdout();
    auto got = test::run_task(tor_fetch("GET", "/case"));
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, c.expected);
    // An empty needle means that the case asks for no particular line.
    if (*c.log_needle) {
      EXPECT_NE(log.find(c.log_needle), std::string::npos) << log;
    }
    // These lines are expected for each case, refusals and cut answers included, so they must be
    // logged before the answer is judged or whatever the verdict.
    EXPECT_NE(log.find("\n" + std::string(46, '=') + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("🕵️ [TOR] Début de la mission vers /case"), std::string::npos);
    EXPECT_NE(log.find("✅ [TOR] Le Serveur Relais a terminé l'envoi."), std::string::npos);
  }
}

// An answer longer than the bound ends with an error as soon as the bound is passed, however
// the node keeps sending; up to the bound it is read whole.
TEST_F(TorFetchTest, AnswerBeyondTheBoundIsAnError) {
  constexpr std::size_t kLimit = 1024 * 1024;
  // Lowers the bound from its normal value, so that passing it takes a few megabytes at most.
  testing::set_node_response_limit(kLimit);
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  // The bound covers the head as well: 19 bytes of head and 1048557 of body make exactly 1048576.
  env.node.set("GET", "/exact", HttpReply::raw(head + std::string(kLimit - head.size(), '7')));
  auto exact = test::run_task(tor_fetch("GET", "/exact"));
  ASSERT_TRUE(exact.has_value()) << exact.error();
  EXPECT_EQ(exact->size(), kLimit - head.size());
  HttpReply endless;
  endless.parts.push_back(head);
  for (int i = 0; i < 64; ++i) endless.parts.push_back(std::string(64 * 1024, '0'));  // 4 MiB, one part at a time
  // The connection stays open after the last part, so the error has to come from the bound and not
  // from the end of the stream.
  env.node.set("GET", "/endless", std::move(endless).then_silent());
  EXPECT_EQ(test::run_task(tor_fetch("GET", "/endless")),
            Result<std::string>(fail("Erreur lecture: réponse de plus de 1 Mio")));
  // The limit is global to the process and would carry over into later tests.
  testing::set_node_response_limit(kMaxNodeResponseBytes);
  // The lock was released: the next exchange goes through.
  EXPECT_TRUE(test::run_task(tor_fetch("GET", "/info")).has_value());
}

TEST_F(TorFetchTest, RequestTextsByteForByte) {
  // The Host header carries the port, and the proxy is asked for the same name and port.
  const std::string host = std::string(test::kTestNodeHost) + ":8100";
  ASSERT_TRUE(test::run_task(tor_fetch("GET", "/info")));
  ASSERT_TRUE(test::run_task(tor_fetch("POST", "/send_tx", std::string("{\"x\":\"é\"}"))));
  ASSERT_TRUE(test::run_task(tor_fetch("DELETE", "/order/42")));
  auto reqs = env.node.requests();
  ASSERT_EQ(reqs.size(), 3u);
  // Without a body there is neither a Content-Type nor a Content-Length line.
  EXPECT_EQ(reqs[0].raw,
            "GET /info HTTP/1.1\r\nHost: " + host +
                "\r\nUser-Agent: VorlcoinWallet/1.0\r\nAccept: application/json\r\nConnection: close\r\n\r\n");
  // Content-Length counts bytes: the body has 9 characters, and é takes two bytes, which makes 10.
  EXPECT_EQ(reqs[1].raw, "POST /send_tx HTTP/1.1\r\nHost: " + host +
                             "\r\nUser-Agent: VorlcoinWallet/1.0\r\nAccept: application/json\r\nConnection: "
                             "close\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n{\"x\":\"é\"}");
  EXPECT_EQ(reqs[2].method, "DELETE");
  EXPECT_EQ(reqs[2].path, "/order/42");
  EXPECT_EQ(env.socks.connects().back(), host);
}

TEST_F(TorFetchTest, AnswerFollowedBySilenceIsReturnedAfterFiveSeconds) {
  // The answer is complete but the connection stays open, so only the silence can end the reading.
  env.node.set("GET", "/info", HttpReply::ok("{\"blocks\":7}").then_silent());
  ::testing::internal::CaptureStdout();
  auto start = Clock::now();
  auto got = test::run_task(tor_fetch("GET", "/info"));
  auto elapsed = Clock::now() - start;
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(got, std::string("{\"blocks\":7}"));
  // The limits leave 100 ms below the five seconds for timer precision and two seconds above for a
  // slow machine.
  EXPECT_GE(elapsed, milliseconds(4900));
  EXPECT_LT(elapsed, milliseconds(7000));
  EXPECT_NE(log.find("⚠️ [TOR] Timeout 5s ! Le serveur refuse de couper la ligne, on garde les "), std::string::npos);
}

// A pause inside an answer that declared its length is waited for longer than the silence that
// ends an answer without one; past the longer wait the answer is an error, not a short body.
TEST_F(TorFetchTest, APauseShortOfTheDeclaredLengthIsWaitedFor) {
  // The first value ends an answer without a declared length, the second one with it. The 800 ms
  // gap used below lies between the two, so the same pause cuts one answer and not the other.
  testing::set_read_silences(milliseconds(300), milliseconds(1500));
  HttpReply paused;
  // The two body parts hold 4 and 5 bytes, the 9 that are declared.
  paused.parts = {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n[1,2", ",3,4]"};
  paused.gap = milliseconds(800);
  env.node.set("GET", "/declared", paused);
  HttpReply undeclared;
  undeclared.parts = {"HTTP/1.1 200 OK\r\n\r\n[1,2", ",3,4]"};
  undeclared.gap = milliseconds(800);
  env.node.set("GET", "/undeclared", std::move(undeclared));
  // The head takes 38 bytes: with the 4 bytes sent that makes 42 received, and with the 9
  // declared, the 47 expected.
  env.node.set("GET", "/stalled", HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n[1,2").then_silent());
  EXPECT_EQ(test::run_task(tor_fetch("GET", "/declared")), std::string("[1,2,3,4]"));
  EXPECT_EQ(test::run_task(tor_fetch("GET", "/undeclared")), std::string("[1,2"));
  const auto start = Clock::now();
  EXPECT_EQ(test::run_task(tor_fetch("GET", "/stalled")),
            Result<std::string>(fail("Erreur lecture: réponse coupée (42 octets reçus sur 47)")));
  // The wait must be close to the longer silence of 1500 ms; ending after the shorter one would
  // take about 300 ms.
  EXPECT_GE(Clock::now() - start, milliseconds(1400));
  testing::reset_read_rules();
}

TEST_F(TorFetchTest, ExchangesNeverOverlap) {
  // The delay keeps the first exchange open long enough for a second one to overlap it if nothing
  // held that one back.
  env.node.set("GET", "/info", HttpReply::ok("{\"blocks\":1}").after(milliseconds(700)));
  auto a = std::async(std::launch::async, [] { return test::run_task(tor_fetch("GET", "/info")); });
  auto b = std::async(std::launch::async, [] { return test::run_task(tor_fetch("GET", "/info")); });
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  auto reqs = env.node.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The second request may reach the node only once the first has been answered, whichever of the
  // two threads came first.
  EXPECT_GE(reqs[1].received_at, reqs[0].answered_at);
}

TEST_F(TorFetchTest, QueueTimeoutWhenTheLockIsHeldTooLong) {
  // The queue wait of 300 ms is far shorter than the 1500 ms during which the slow exchange holds
  // the lock.
  testing::set_tor_lock_wait(milliseconds(300));
  env.node.set("GET", "/slow", HttpReply::ok("1").after(milliseconds(1500)));
  auto slow = std::async(std::launch::async, [] { return test::run_task(tor_fetch("GET", "/slow")); });
  while (env.socks.connects().empty()) std::this_thread::sleep_for(milliseconds(5));
  // The loop above has seen a proxy connection, which shows that the slow exchange is under way
  // and has the lock.
  auto start = Clock::now();
  auto queued = test::run_task(tor_fetch("GET", "/info"));
  EXPECT_EQ(queued, fail("❌ [TOR] Timeout file d'attente"));
  // Under 1500 ms, so the queued call gave up by itself and did not wait for the slow one to
  // finish.
  EXPECT_LT(Clock::now() - start, milliseconds(1200));
  EXPECT_EQ(slow.get(), std::string("1"));
  // A call that times out in the queue has sent nothing to the node.
  EXPECT_TRUE(env.node.requests_for("/info").empty());
}

TEST_F(TorFetchTest, ThreeRefusedConnectionsAbandonTheMission) {
  env.socks.refuse(test::kTestNodeHost, 8100, 0xF0);
  ::testing::internal::CaptureStdout();
  auto start = Clock::now();
  auto got = test::run_task(tor_fetch("GET", "/info"));
  auto elapsed = Clock::now() - start;
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(got, fail("❌ [TOR] Abandon de la mission."));
  EXPECT_GE(elapsed, milliseconds(5900));  // a 2-second pause after each of the three failures
  for (int i = 1; i <= 3; ++i)
    EXPECT_NE(log.find("⏳ [TOR] Percée du tunnel (Tentative " + std::to_string(i) + "/3)..."), std::string::npos);
  // Counts the warnings by searching again from one byte past each match; there must be one for
  // each attempt.
  std::size_t warnings = 0;
  for (auto at = log.find("⚠️ [TOR] Le client Tor a échoué"); at != std::string::npos;
       at = log.find("⚠️ [TOR] Le client Tor a échoué", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 3u);
  EXPECT_NE(log.find("descripteur du service onion introuvable (SOCKS5 F0)"), std::string::npos);
}

TEST_F(TorFetchTest, TorNotAvailablePassesTheBootstrapErrorOn) {
  tor::testing::set_tor_bootstrap([]() -> asio::awaitable<Result<tor::TorHandle>> { co_return fail("pas de réseau"); });
  auto got = test::run_task(tor_fetch("GET", "/info"));
  tor::testing::set_tor_bootstrap(nullptr);
  // The bootstrap's own text, "pas de réseau", is not part of this error, which gives the number
  // of attempts instead.
  EXPECT_EQ(got, fail("Impossible de démarrer Tor après 3 tentatives"));
  EXPECT_TRUE(env.node.requests().empty());
}

// A path that does not begin with "/" is the caller's fault: an internal error, and the node
// hears nothing, in either form of the exchange.
TEST_F(TorFetchTest, APathWithoutItsSlashIsAnInternalErrorAndNothingIsSent) {
  // The third path shows that a leading space is not trimmed away before the check.
  for (const char* path : {"info", "", " /info"}) {
    SCOPED_TRACE(path);
    const auto whole = test::run_task(tor_fetch("GET", path));
    ASSERT_FALSE(whole.has_value());
    EXPECT_TRUE(whole.error().text().starts_with(kInternalErrorPrefix)) << whole.error().text();
    // This receiver accepts whatever it is given, so the error cannot come from it.
    const auto streamed = test::run_task(tor_fetch_stream("GET", path, [](std::string_view) -> Status { return {}; }));
    ASSERT_FALSE(streamed.has_value());
    EXPECT_TRUE(streamed.error().text().starts_with(kInternalErrorPrefix)) << streamed.error().text();
  }
  EXPECT_TRUE(env.node.requests().empty());
  // The path is checked before a stream is opened: not even the proxy is contacted.
  EXPECT_TRUE(env.socks.connects().empty());
}

// The same answers, end to end through the developer tool and the get_network_info command.
TEST_F(TorFetchTest, ThroughVorlCall) {
  // One answer of the node and what the tool must end with: its last line of output and its exit
  // status, 0 for "ok" and 1 for "error".
  struct CallCase {
    const char* name;
    HttpReply reply;
    std::string last_line;  // exact, or a prefix when it ends in "…"
    int status;
  };
  // The tool parses the body and prints it again, so keys come out sorted: b, a becomes a, b. In
  // "chunk_extension" the line "1;x" ends the decoding after [1,2], and the comma behind it never
  // reaches the parser. In "marker_without_space" the chunk lines stay in the body, which is then
  // not valid JSON.
  std::vector<CallCase> cases{
      {"content_length", HttpReply::ok("{\"b\":2,\"a\":1}\n"), R"({"ok":{"a":1,"b":2}})", 0},
      {"one_chunk", HttpReply::chunked({"\"abc\""}), R"({"ok":"abc"})", 0},
      {"chunk_extension",
       HttpReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n[1,2]\r\n1;x\r\n,\r\n0\r\n\r\n"),
       R"({"ok":[1,2]})", 0},
      {"oversize_chunk", HttpReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n[1,\r\nff\r\n2]"),
       R"({"ok":[1,2]})", 0},
      {"utf8_split", HttpReply::chunked({"\"caf\xC3", "\xA9\""}), R"({"ok":"café"})", 0},
      {"marker_upper_case", HttpReply::chunked({"\"abc\""}, "transfer-ENCODING: Chunked"), R"({"ok":"abc"})", 0},
      {"marker_without_space", HttpReply::chunked({"\"abc\""}, "Transfer-Encoding:chunked"), "{\"error\":…", 1},
      {"status_404", HttpReply::status(404, "Not Found", "{}"), "{\"error\":\"Erreur HTTP: HTTP/1.1 404 Not Found\\r…",
       1},
      {"status_200_without_reason", HttpReply::raw("HTTP/1.1 200\r\n\r\n{}"),
       R"({"error":"Erreur HTTP: HTTP/1.1 200"})", 1},
      {"empty_answer", HttpReply::raw(""), R"({"error":"Réponse corrompue"})", 1},
      {"silence", HttpReply::ok("{\"blocks\":3}").then_silent(), R"({"ok":{"blocks":3}})", 0},
  };
  const std::string tool = std::string(VORL_BUILD_DIR) + "/vorl-call";
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.node.set("GET", "/info", c.reply);
    // Each case runs a process of its own, which has to start its Tor client from nothing; the
    // bootstrap line checked at the end of the loop relies on that.
    auto run = test::run_program(test::shell_quote(tool) + " " + env.vorl_call_options() + " get_network_info");
    EXPECT_EQ(run.status, c.status) << run.out;
    const std::string ellipsis = "…";
    // The ellipsis takes three bytes in UTF-8, so its size is used and not 1. The size test comes
    // first because the subtraction would wrap around on a shorter line.
    if (c.last_line.size() >= ellipsis.size() &&
        c.last_line.compare(c.last_line.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
      std::string prefix = c.last_line.substr(0, c.last_line.size() - ellipsis.size());
      // Only the part before the ellipsis is compared; what follows in the tool's line is left
      // open.
      EXPECT_EQ(run.last_line().substr(0, prefix.size()), prefix) << run.out;
    } else {
      EXPECT_EQ(run.last_line(), c.last_line) << run.out;
    }
    EXPECT_NE(run.out.find("✅ [TOR] Bootstrap réussi au bout de 1 tentative(s)"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace vorl::node
