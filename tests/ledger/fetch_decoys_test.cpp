// Decoy keys from the node, through the fake Tor network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/node_over_tor.h"
#include "ledger/lattice_ring.h"
#include "support/error_text.h"

namespace {

using vorl::fake::HttpReply;

class FetchDecoys : public ::testing::Test {
 protected:
  // Runs one whole fetch against whatever reply the test has set on the fake node.
  vorl::Result<std::vector<std::string>> fetch() { return vorl::test::run_task(vorl::ledger::fetch_decoys()); }
  vorl::test::NodeOverTor env;
};

TEST_F(FetchDecoys, ReadsTheKeysAsGiven) {
  env.node.set("GET", "/get_decoys/10", HttpReply::ok(R"(["aa11","BB22",""])"));
  // The strings are not checked as keys: upper case and even an empty one come back unchanged.
  EXPECT_EQ(fetch(), (vorl::Result<std::vector<std::string>>(std::vector<std::string>{"aa11", "BB22", ""})));
  const auto requests = env.node.requests_for("/get_decoys/10");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
}

TEST_F(FetchDecoys, FifteenKeys) {
  std::string body = "[";
  // The path asks for 10, yet all 15 are kept. The letter repeats after six keys, so duplicates
  // are not removed either.
  for (int i = 0; i < 15; ++i) body += (i ? ",\"" : "\"") + std::string(3904, 'a' + i % 6) + "\"";
  env.node.set("GET", "/get_decoys/10", HttpReply::ok(body + "]"));
  EXPECT_EQ(fetch().value().size(), 15u);
}

const std::string kUnreadable =
    "❌ Clés leurres illisibles : la réponse du nœud n'est pas une liste de clés, rien n'a été envoyé";

// An empty array is a success with no keys, distinct from an unreadable reply, so a caller has to
// handle a list of zero.
TEST_F(FetchDecoys, AnEmptyListIsTheNodesAnswer) {
  env.node.set("GET", "/get_decoys/10", vorl::fake::HttpReply::ok("[]"));
  EXPECT_EQ(fetch(), vorl::Result<std::vector<std::string>>(std::vector<std::string>{}));
}

// Without the node's keys there is no ring that hides the spender: no list, no signature.
TEST_F(FetchDecoys, AnythingButAnArrayOfStringsFails) {
  // One wrong element rejects the whole list. The last body nests 5000 arrays that never close,
  // and must end in the same error.
  const std::string bodies[] = {"",        "pas du JSON", R"(["aa",2])", R"(["aa",["bb"]])",    R"({"keys":["aa"]})",
                                R"("aa")", "null",        R"(["aa")",    std::string(5000, '[')};
  for (const auto& body : bodies) {
    env.node.set("GET", "/get_decoys/10", HttpReply::ok(body));
    EXPECT_EQ(fetch(), vorl::fail(kUnreadable)) << body.substr(0, 40);
  }
  // The body is a valid list, but the status is an error, so its key must not be used.
  env.node.set("GET", "/get_decoys/10", HttpReply::status(500, "Internal Server Error", R"(["aa"])"));
  const auto refused = fetch();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with(
      "❌ Clés leurres indisponibles : rien n'a été envoyé (Erreur HTTP: HTTP/1.1 500"))
      << refused.error();
}

TEST_F(FetchDecoys, UnreachableNodeFails) {
  // The refusal happens at the Tor stream, before any HTTP reply, and its text is carried inside
  // the parentheses.
  env.socks.refuse(vorl::test::kTestNodeHost, 8100);
  EXPECT_EQ(fetch(),
            vorl::fail("❌ Clés leurres indisponibles : rien n'a été envoyé (❌ [TOR] Abandon de la mission.)"));
}

}  // namespace
