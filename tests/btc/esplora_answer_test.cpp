// Esplora answers are outside input: whatever a server sends, reading it gives a value or
// "Réponse Esplora invalide", never a crash.
#include <string>

#include <gtest/gtest.h>

#include "btc/esplora_client.h"
#include "support/error_text.h"

namespace vorl::btc {
namespace {

TEST(EsploraAnswer, MalformedTransactionListsAreRefused) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (const std::string& body : {deep, std::string("[{]"), std::string("{}"), std::string("[1,2]"), std::string("")}) {
    net::HttpResponse r{200, body, "application/json"};
    EXPECT_EQ(parse_tx_list(r), fail("Réponse Esplora invalide")) << body.substr(0, 20);
  }
  EXPECT_EQ(parse_tx_list(net::HttpResponse{200, "[]", ""})->size(), 0u);
  EXPECT_EQ(parse_tx_list(net::HttpResponse{500, "[]", ""}), fail("Réponse Esplora invalide"));
}

}  // namespace
}  // namespace vorl::btc
