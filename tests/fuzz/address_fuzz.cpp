// Addresses pasted by the user: bech32/bech32m and Base58Check. Both encodings are canonical,
// so whatever decodes must encode back to the text it came from (lower-cased for bech32).
#include <algorithm>
#include <string>

#include "bitcoin/base58.h"
#include "bitcoin/bech32.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz_text(data, size);
  for (const char* hrp : {"tb", "bc"}) {
    if (auto w = vorl::bitcoin::segwit_decode(hrp, text)) {
      auto back = vorl::bitcoin::segwit_encode(hrp, w->version, w->program);
      FUZZ_CHECK(back.has_value());
      std::string lower(text);
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
      FUZZ_CHECK(*back == lower);
    }
  }
  if (auto payload = vorl::bitcoin::base58check_decode(text)) {
    FUZZ_CHECK(vorl::bitcoin::base58check_encode(*payload) == text);
  }
  return 0;
}
