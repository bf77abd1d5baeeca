// The node's ledger list and the transaction records in it: any body is read or refused,
// the scan's reading (texts viewed in place, only the elements holding a transaction) agrees
// with the full one, and a transaction that is read writes back to text that reads to the same
// record.
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "base/unicode_space.h"
#include "base/utf8.h"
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

  // The list cut while it arrives, in pieces of whole characters of sizes drawn from the
  // input: each element handed over (a view into the piece or the cutter's copy) reads as the
  // whole reading reads it, and the list is refused exactly when that reading refuses it.
  if (vorl::is_valid_utf8(text)) {
    vorl::ledger::LedgerListCutter cutter;
    std::vector<vorl::ledger::OutputText> texts;
    vorl::ledger::TransactionSpends spends;
    std::size_t k = 0;
    bool elements_ok = true;
    const auto sink = [&](std::string_view element) {
      std::deque<std::string> element_held;
      bool readable = false;
      if (!vorl::ledger::scan_ledger_element(element, &element_held, &texts, &spends, &readable)) {
        elements_ok = false;
        return false;
      }
      const vorl::ledger::LedgerEntry again =
          vorl::ledger::read_ledger_element(element, vorl::ledger::LedgerDetail::Outputs);
      if (outputs) {
        FUZZ_CHECK(k < outputs->size());
        const vorl::ledger::LedgerEntry& want = (*outputs)[k];
        FUZZ_CHECK(readable == want.transaction.has_value());
        FUZZ_CHECK(again.height == want.height && again.timestamp == want.timestamp &&
                   again.transaction == want.transaction);
      }
      ++k;
      return true;
    };
    bool fed = true;
    for (std::size_t at = 0, draw = 0; fed && at < text.size(); ++draw) {
      std::size_t n = 1 + static_cast<std::size_t>(data[draw % size]) % 97;
      n = std::min(n, text.size() - at);
      // A piece ends between characters.
      while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
      fed = cutter.feed(text.substr(at, n), sink);
      at += n;
    }
    const bool cut = fed && elements_ok && cutter.complete();
    // The cutter trims the white space that the exchange's callers trim: the whole reading of
    // the trimmed text is what it must agree with.
    const std::string_view trimmed = vorl::trim_unicode_space(text);
    const bool whole = trimmed.size() == text.size()
                           ? outputs.has_value()
                           : vorl::ledger::parse_ledger(trimmed, vorl::ledger::LedgerDetail::Outputs).has_value();
    FUZZ_CHECK(cut == whole);
    if (cut && outputs) FUZZ_CHECK(k == outputs->size());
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
