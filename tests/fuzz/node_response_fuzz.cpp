// The node's raw HTTP answer (read over the Tor stream byte for byte): header split, chunked
// bodies, status line. Never a crash, never a read past the bytes received; the body decoded
// while it arrives is the body decoded whole.
#include <algorithm>
#include <string>

#include "base/utf8.h"
#include "fuzz_support.h"
#include "node/body_stream.h"
#include "node/dechunk.h"
#include "node/node_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz_text(data, size);
  (void)vorl::node::is_ok_status_line(text);
  const std::string body = vorl::node::dechunk(text);
  FUZZ_CHECK(body.size() <= text.size());
  (void)vorl::node::read_node_response(std::string(text));

  // The body decoded while it arrives, in pieces of sizes drawn from the input, is the whole
  // answer's decoding; the UTF-8 check agrees with the repair.
  FUZZ_CHECK(vorl::is_valid_utf8(text) == (vorl::utf8_lossy(text) == text));
  vorl::node::ChunkedDecoder chunks;
  vorl::node::Utf8Repair repair;
  std::string dechunked, repaired;
  const auto keep = [](std::string& into) { return [&into](std::string_view piece) { into.append(piece); }; };
  for (std::size_t at = 0, draw = 0; at < text.size(); ++draw) {
    const std::size_t n = std::min<std::size_t>(1 + data[draw % size] % 131, text.size() - at);
    chunks.feed(text.substr(at, n), keep(dechunked));
    repair.feed(text.substr(at, n), keep(repaired));
    at += n;
  }
  repair.finish(keep(repaired));
  FUZZ_CHECK(dechunked == body);
  FUZZ_CHECK(repaired == vorl::utf8_lossy(text));
  return 0;
}
