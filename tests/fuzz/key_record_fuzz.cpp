// The decrypted key record (and the same record as the page hands it back in arguments):
// any text is read into keys or refused with a text, never a crash.
#include <string>

#include "fuzz_support.h"
#include "vault/wallet_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)vorl::vault::wallet_keys_from_text(std::string(fuzz_text(data, size)));
  return 0;
}
