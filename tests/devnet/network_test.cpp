// The development node as a client meets it: through the SOCKS stand-in, by its onion host.
#include "devnet/network.h"

#include <gtest/gtest.h>

#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <nlohmann/json.hpp>

#include "net/socks5_client.h"
#include "node/dechunk.h"
#include "node/node_response.h"
#include "support/error_text.h"
#include "support/run_task.h"

namespace {

using namespace vorl;

// Every byte of the node's answer to `request`, reached as the wallet reaches it.
asio::awaitable<std::string> exchange(std::uint16_t socks_port, std::string request) {
  auto stream = co_await net::socks5_connect("127.0.0.1", socks_port, devnet::kNodeHost, 8100);
  if (!stream) co_return "SOCKS: " + stream.error().text();
  co_await asio::async_write(*stream, asio::buffer(request), asio::use_awaitable);
  std::string answer;
  std::error_code ec;
  co_await asio::async_read(*stream, asio::dynamic_buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
  co_return answer;
}

std::string get(const std::string& path, const std::string& extra_headers = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + devnet::kNodeHost + ":8100\r\nConnection: close\r\n" + extra_headers +
         "\r\n";
}

// A development network with `blocks` blocks mined, reached through its SOCKS stand-in.
class MinedNetwork {
 public:
  MinedNetwork(const devnet::NetworkOptions& options, int blocks) {
    auto started = devnet::Network::start(options);
    if (!started) {
      error_ = started.error().text();
      return;
    }
    network_ = std::move(*started);
    const auto endpoints = nlohmann::json::parse(network_->endpoints());
    const std::string socks = endpoints["socks"];
    port_ = static_cast<std::uint16_t>(std::stoi(socks.substr(socks.rfind(':') + 1)));
    const std::string mine = R"({"blocks":)" + std::to_string(blocks) + R"(,"address":"ab"})";
    const std::string mined = fetch(
        "POST /dev/mine HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
        "application/json\r\nContent-Length: " +
        std::to_string(mine.size()) + "\r\n\r\n" + mine);
    if (mined.find("200 OK") == std::string::npos) error_ = "mining refused: " + mined;
  }

  // Empty once the network runs with its blocks mined.
  const std::string& error() const { return error_; }

  // Every byte of the node's answer to `request`.
  std::string fetch(std::string request) const { return test::run_task(exchange(port_, std::move(request))); }

  // The entries the node answers to GET `path`, read as the wallet reads them.
  nlohmann::json list(const std::string& path) const {
    auto body = node::read_node_response(fetch(get(path)));
    EXPECT_TRUE(body) << body.error();
    return body ? nlohmann::json::parse(*body) : nlohmann::json();
  }

 private:
  std::unique_ptr<devnet::Network> network_;
  std::uint16_t port_ = 0;
  std::string error_;
};

// Tests ask for a chunked answer to check the wallet's de-chunking against a real node: the
// chunked answer carries the same ledger list as the plain one.
TEST(DevnetNetwork, AChunkedAnswerCarriesTheSameListAsThePlainOne) {
  const MinedNetwork network({.block_seconds = 0}, 2);
  ASSERT_EQ(network.error(), "");

  const std::string plain = network.fetch(get("/all_transactions"));
  const std::string chunked = network.fetch(get("/all_transactions", "X-Devnet-Chunked: 1\r\n"));
  EXPECT_EQ(plain.find("Transfer-Encoding: chunked"), std::string::npos);
  EXPECT_NE(chunked.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_TRUE(chunked.ends_with("0\r\n\r\n"));

  auto plain_body = node::read_node_response(plain);
  auto chunked_body = node::read_node_response(chunked);
  ASSERT_TRUE(plain_body) << plain_body.error();
  ASSERT_TRUE(chunked_body) << chunked_body.error();
  EXPECT_EQ(*chunked_body, *plain_body);
  EXPECT_EQ(nlohmann::json::parse(*plain_body).size(), 2u);  // the two coinbases
}

// Only what is new: the entries from a height on, in the list's order; a query it does not
// understand reads as the whole list.
TEST(DevnetNetwork, FromHeightAnswersTheEntriesFromThatHeightOn) {
  const MinedNetwork network({.block_seconds = 0}, 4);
  ASSERT_EQ(network.error(), "");
  const auto all = network.list("/all_transactions");
  ASSERT_EQ(all.size(), 4u);
  const struct {
    const char* query;
    std::size_t first;  // index in the whole list of the first entry answered
  } cases[] = {{"?from_height=0", 0},  {"?from_height=1", 0}, {"?from_height=3", 2},
               {"?from_height=4", 3},  {"?from_height=5", 4}, {"?from_height=99999999999999999999", 0},
               {"?from_height=+3", 0}, {"?from_height=", 0},  {"?to=3", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto got = network.list(std::string("/all_transactions") + c.query);
    EXPECT_EQ(got, nlohmann::json(
                       std::vector<nlohmann::json>(all.begin() + static_cast<std::ptrdiff_t>(c.first), all.end())));
  }
}

// A network started to ignore the query answers it with the whole list.
TEST(DevnetNetwork, IgnoringFromHeightAnswersTheWholeList) {
  const MinedNetwork network({.block_seconds = 0, .ignore_from_height = true}, 3);
  ASSERT_EQ(network.error(), "");
  const auto all = network.list("/all_transactions");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(network.list("/all_transactions?from_height=3"), all);
}

}  // namespace
