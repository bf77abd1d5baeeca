// The libcurl client's own rules: its proxy and the path-segment encoding.
#include <gtest/gtest.h>

#include "net/http_client.h"
#include "support/error_text.h"

namespace vorl::net {
namespace {

TEST(HttpClient, ProxyMustBeSocks5h) {
  for (const char* proxy :
       {"socks5://127.0.0.1:9150", "http://127.0.0.1:9150", "socks5h://127.0.0.1", "socks5h://:1", ""}) {
    HttpOptions o;
    o.proxy = proxy;
    auto c = HttpClient::create(o);
    ASSERT_FALSE(c) << proxy;
    EXPECT_EQ(c.error(), "Proxy invalide");
  }
  EXPECT_TRUE(HttpClient::create(HttpOptions{}));
}

TEST(HttpClient, PathSegmentEncoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx", "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx"},
      {"../tx", "%2E%2E%2Ftx"},
      {"a b?c=1#d&e%", "a%20b%3Fc%3D1%23d%26e%25"},
      {"\xc3\xa9\r\n", "%C3%A9%0D%0A"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_encode_segment(in), out) << in;
}

// A refused proxy connection is a transport failure with curl's text, not a response.
TEST(HttpClient, TransportFailureIsAnError) {
  HttpOptions o;
  o.proxy = "socks5h://127.0.0.1:1";
  auto c = HttpClient::create(o).value();
  auto r = c.perform({"GET", "http://example.test/", {}});
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().text().empty());
  EXPECT_EQ(c.requests_started(), 1u);
}

}  // namespace
}  // namespace vorl::net
