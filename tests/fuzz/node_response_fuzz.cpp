// The node's raw HTTP answer (read over the Tor stream byte for byte): header split, chunked
// bodies, status line. Never a crash, never a read past the bytes received.
#include <string>

#include "fuzz_support.h"
#include "node/dechunk.h"
#include "node/node_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz_text(data, size);
  (void)vorl::node::is_ok_status_line(text);
  const std::string body = vorl::node::dechunk(text);
  FUZZ_CHECK(body.size() <= text.size());
  (void)vorl::node::read_node_response(std::string(text));
  return 0;
}
