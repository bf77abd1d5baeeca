// Raw Bitcoin transactions: any bytes are read or refused, and what is read is a fixed point
// of writing and reading again (the txid and weight computed on it never fault).
#include "bitcoin/transaction.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto tx = vorl::bitcoin::deserialize({data, size});
  if (!tx) return 0;
  const auto bytes = vorl::bitcoin::serialize(*tx);
  auto again = vorl::bitcoin::deserialize(bytes);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(vorl::bitcoin::serialize(*again) == bytes);
  FUZZ_CHECK(vorl::bitcoin::txid(*again) == vorl::bitcoin::txid(*tx));
  FUZZ_CHECK(vorl::bitcoin::vsize(*tx) * 4 >= vorl::bitcoin::weight(*tx));
  return 0;
}
