// Decoy keys from the node, through the fake Tor network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/node_over_tor.h"
#include "pq/lattice_ring.h"

namespace {

using vorl::fake::HttpReply;

// Runs the fetch task to its end against a node each test scripts anew.
class FetchDecoys : public ::testing::Test {
 protected:
  std::vector<std::string> fetch() { return vorl::test::run_task(vorl::pq::fetch_decoys()); }
  vorl::test::NodeOverTor env;
};

TEST_F(FetchDecoys, ReadsTheKeysAsGiven) {
  // Letter case and empty strings must survive: entries are passed on as text, not validated as
  // keys.
  env.node.set("GET", "/get_decoys/10", HttpReply::ok(R"(["aa11","BB22",""])"));
  EXPECT_EQ(fetch(), (std::vector<std::string>{"aa11", "BB22", ""}));
  const auto requests = env.node.requests_for("/get_decoys/10");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
}

TEST_F(FetchDecoys, FifteenKeys) {
  std::string body = "[";
  // 3904 hex digits are one 1952-byte Dilithium3 public key. Fifteen come back although the path
  // says 10, so the reply's length decides.
  for (int i = 0; i < 15; ++i) body += (i ? ",\"" : "\"") + std::string(3904, 'a' + i % 6) + "\"";
  env.node.set("GET", "/get_decoys/10", HttpReply::ok(body + "]"));
  EXPECT_EQ(fetch().size(), 15u);
}

TEST_F(FetchDecoys, AnythingButAnArrayOfStringsIsAnEmptyList) {
  // One wrong element voids the whole list: the valid "aa" before 2 is dropped too.
  const std::string bodies[] = {"[]", "", "pas du JSON", R"(["aa",2])", R"(["aa",["bb"]])", R"({"keys":["aa"]})",
                                R"("aa")", "null", R"(["aa")", std::string(5000, '[')};
  for (const auto& body : bodies) {
    env.node.set("GET", "/get_decoys/10", HttpReply::ok(body));
    EXPECT_TRUE(fetch().empty()) << body.substr(0, 40);
  }
  // The body is a valid array here, so the status alone must empty the result.
  env.node.set("GET", "/get_decoys/10", HttpReply::status(500, "Internal Server Error", R"(["aa"])"));
  EXPECT_TRUE(fetch().empty());
}

TEST_F(FetchDecoys, UnreachableNodeIsAnEmptyList) {
  // The refusal happens at the proxy, before any HTTP reply exists.
  env.socks.refuse(vorl::test::kTestNodeHost, 8100);
  EXPECT_TRUE(fetch().empty());
}

}  // namespace
