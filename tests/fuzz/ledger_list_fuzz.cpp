// The node's ledger list and the transaction records in it: any body is read or refused,
// the scan's reading (texts viewed in place, only the elements holding a transaction) agrees
// with the full one, and a transaction that is read writes back to text that reads to the same
// record.
#include <deque>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "ledger/ledger_list.h"
#include "ledger/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz_text(data, size);
  auto full = vorl::ledger::parse_ledger(text, vorl::ledger::LedgerDetail::Full);
  auto outputs = vorl::ledger::parse_ledger(text, vorl::ledger::LedgerDetail::Outputs);
  FUZZ_CHECK(full.has_value() == outputs.has_value());
  if (full) FUZZ_CHECK(full->size() == outputs->size());

  std::deque<std::string> held;
  std::size_t next = 0;  // the element of `outputs` the scan's next one must be
  const bool scanned = vorl::ledger::scan_ledger_outputs(
      text, &held, [&](std::string_view element, std::span<const vorl::ledger::OutputText> texts) {
        if (!outputs) return;  // checked below: the scan must then fail too
        while (next < outputs->size() && !(*outputs)[next].transaction) ++next;
        FUZZ_CHECK(next < outputs->size());
        const vorl::ledger::LedgerEntry& want = (*outputs)[next++];
        const vorl::ledger::LedgerEntry again =
            vorl::ledger::read_ledger_element(element, vorl::ledger::LedgerDetail::Outputs);
        FUZZ_CHECK(again.height == want.height && again.timestamp == want.timestamp &&
                   again.transaction == want.transaction);
        FUZZ_CHECK(texts.size() == want.transaction->outputs.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
          const vorl::ledger::OutputText w = vorl::ledger::text_of(want.transaction->outputs[i]);
          FUZZ_CHECK(texts[i].stealth_address == w.stealth_address && texts[i].kyber_capsule == w.kyber_capsule &&
                     texts[i].aes_vault == w.aes_vault);
        }
      });
  FUZZ_CHECK(scanned == outputs.has_value());
  if (outputs) {
    while (next < outputs->size() && !(*outputs)[next].transaction) ++next;
    FUZZ_CHECK(next == outputs->size());
  }

  if (auto tx = vorl::ledger::read_transaction(text)) {
    auto written = vorl::ledger::write_transaction(*tx);
    if (written) {
      auto again = vorl::ledger::read_transaction(std::string_view(*written));
      FUZZ_CHECK(again.has_value());
      auto rewritten = vorl::ledger::write_transaction(*again);
      FUZZ_CHECK(rewritten.has_value() && *rewritten == *written);
    }
  }
  return 0;
}
