// Recovery phrases typed by the user: any text is read or refused, and a phrase that is read
// gives entropy whose own phrase reads back to the same entropy.
#include "bitcoin/bip39.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto m = vorl::bitcoin::parse_mnemonic(fuzz_text(data, size));
  if (!m) return 0;
  auto canonical = vorl::bitcoin::mnemonic_from_entropy(m->entropy);
  FUZZ_CHECK(canonical.has_value());
  auto again = vorl::bitcoin::parse_mnemonic(canonical->phrase);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->entropy.size() == m->entropy.size());
  FUZZ_CHECK(std::equal(again->entropy.begin(), again->entropy.end(), m->entropy.begin()));
  return 0;
}
