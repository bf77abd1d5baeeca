#include "ledger/network_queries.h"

#include "base/json_reader.h"
#include "base/log.h"
#include "tor/network_monitor.h"
#include "tor/tor_fetch.h"

namespace vorl {

asio::awaitable<Result<Json>> get_network_info() {
  auto body = co_await tor_fetch("GET", "/info");
  if (!body) co_return fail(body.error());
  try {
    // The plain json type keeps object members sorted by name: that is the order the page
    // receives. Re-reading the sorted text into the ordered type keeps it.
    nlohmann::json sorted = nlohmann::json::parse(*body);
    co_return Json::parse(sorted.dump());
  } catch (const nlohmann::json::exception& e) {
    std::string why = json_reader::parse_error_text(e);
    log_line("❌ [JSON ERROR INFO] " + why + " | Data: " + *body);
    co_return fail(why);
  }
}

asio::awaitable<Result<std::uint64_t>> get_total_supply() {
  auto body = co_await tor_fetch("GET", "/supply");
  if (!body) co_return fail(body.error());
  nlohmann::json value = nlohmann::json::parse(*body, nullptr, false);
  co_return value.is_number_unsigned() ? value.get<std::uint64_t>() : 0;
}

asio::awaitable<Result<std::uint64_t>> get_current_block_height() {
  auto body = co_await tor_fetch("GET", "/info");
  if (!body) co_return fail(body.error());
  if (!nlohmann::json::accept(*body)) co_return fail("err");
  co_return blocks_in_info(*body).value_or(0);
}

asio::awaitable<Result<ScannedLedger>> fetch_scanned_ledger(std::string unreadable_text,
                                                           const mlkem768::ExpandedSecretKey* key,
                                                           std::string_view own_public_hex) {
  auto body = co_await tor_fetch("GET", "/all_transactions");
  if (!body) co_return fail(std::move(body.error()));
  std::optional<ScannedLedger> scanned;
  if (key) {
    scanned = scan_ledger(*body, *key, own_public_hex);
  } else if (auto entries = parse_ledger(*body, LedgerDetail::Outputs)) {
    scanned.emplace().entries = std::move(*entries);
  }
  if (!scanned) co_return fail(std::move(unreadable_text));
  co_return std::move(*scanned);
}

}  // namespace vorl
