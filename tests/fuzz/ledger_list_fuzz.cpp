// The node's ledger list and the transaction records in it: any body is read or refused,
// and a transaction that is read writes back to text that reads to the same record.
#include "fuzz_support.h"
#include "ledger/ledger_list.h"
#include "ledger/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz_text(data, size);
  auto full = vorl::parse_ledger(text, vorl::LedgerDetail::Full);
  auto outputs = vorl::parse_ledger(text, vorl::LedgerDetail::Outputs);
  FUZZ_CHECK(full.has_value() == outputs.has_value());
  if (full) FUZZ_CHECK(full->size() == outputs->size());

  if (auto tx = vorl::read_transaction(text)) {
    auto written = vorl::write_transaction(*tx);
    if (written) {
      auto again = vorl::read_transaction(std::string_view(*written));
      FUZZ_CHECK(again.has_value());
      auto rewritten = vorl::write_transaction(*again);
      FUZZ_CHECK(rewritten.has_value() && *rewritten == *written);
    }
  }
  return 0;
}
