// What an Esplora server (reached over Tor, so anyone's) answers: a transaction list and a tip
// height are read strictly or refused, never a crash.
#include <string>

#include "btc/esplora_client.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorl::net::HttpResponse response;
  response.status = 200;
  response.body = std::string(fuzz_text(data, size));
  response.content_type = "application/json";
  (void)vorl::btc::parse_tx_list(response);
  response.content_type = "text/plain";
  (void)vorl::btc::parse_tip_height(response);
  return 0;
}
