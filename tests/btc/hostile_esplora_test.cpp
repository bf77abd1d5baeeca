// A hostile Esplora server that makes every address look used and every page of history full:
// a synchronisation is bounded in requests, transactions and time, a job whose wait timed out
// gives its worker back, and the next command is answered.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "btc/get_btc_balance.h"
#include "btc/open_wallet.h"
#include "btc/wallet_sync.h"
#include "btc_fixture.h"
#include "support/error_text.h"

namespace vorl::btc {
namespace {

using std::chrono::steady_clock;

class HostileEsplora : public BtcTest {};

TEST_F(HostileEsplora, ASynchronisationStopsAtItsBounds) {
  net.esplora.set_endless_history(true);
  auto client = EsploraClient::create(test::EsploraOverTor::primary_base(), esplora_http_options()).value();
  SyncBounds bounds;
  bounds.max_pages = 40;
  bounds.max_addresses_per_chain = 1000;
  bounds.max_transactions = 100000;
  auto pages = synchronise(keys, client, kStopGap, bounds);
  ASSERT_FALSE(pages);
  EXPECT_EQ(pages.error(),
            "❌ Synchronisation Bitcoin interrompue : le serveur annonce plus d'adresses, de pages ou de transactions "
            "qu'un portefeuille n'en a.");
  // Pages go out before new addresses: the scan stopped at its 41st page, having asked for a
  // handful of addresses besides.
  EXPECT_LT(client.http().requests_started(), 60u);

  bounds.max_pages = 100000;
  bounds.max_transactions = 2000;
  auto client2 = EsploraClient::create(test::EsploraOverTor::primary_base(), esplora_http_options()).value();
  auto txs = synchronise(keys, client2, kStopGap, bounds);
  ASSERT_FALSE(txs);
  EXPECT_EQ(txs.error(),
            "❌ Synchronisation Bitcoin interrompue : le serveur annonce plus d'adresses, de pages ou de transactions "
            "qu'un portefeuille n'en a.");
  EXPECT_LE(client2.http().requests_started(), 2000u / 25 + 8);  // 25 new transactions an answer

  bounds.max_transactions = 100000;
  bounds.deadline = steady_clock::now() + std::chrono::milliseconds(300);
  auto client3 = EsploraClient::create(test::EsploraOverTor::primary_base(), esplora_http_options()).value();
  const auto start = steady_clock::now();
  auto timed = synchronise(keys, client3, kStopGap, bounds);
  ASSERT_FALSE(timed);
  EXPECT_EQ(timed.error(), "❌ Synchronisation Bitcoin interrompue : délai dépassé.");
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(3));

  bool stop = false;
  bounds.deadline.reset();
  bounds.cancelled = [&stop] { return stop; };
  stop = true;
  auto client4 = EsploraClient::create(test::EsploraOverTor::primary_base(), esplora_http_options()).value();
  auto cancelled = synchronise(keys, client4, kStopGap, bounds);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "❌ Synchronisation Bitcoin annulée.");
  EXPECT_LE(client4.http().requests_started(), 1u);  // the tip only
}

// The commands themselves, four at once against the hostile server under a short limit: each
// answers within it with a text of its own, their workers come back, and once the
// server is honest again the next command is answered with the balance.
TEST_F(HostileEsplora, CommandsAnswerAndFreeTheirWorkers) {
  fund(receive(0), 120000);
  net.esplora.set_endless_history(true);
  net.esplora.set_delay(std::chrono::milliseconds(5));
  testing::set_wallet_time_limit(std::chrono::seconds(3));
  net.esplora.clear_requests();
  std::vector<std::future<Result<double>>> runs;
  for (int i = 0; i < 4; ++i) {
    runs.push_back(std::async(std::launch::async, [this] { return test::run_task(get_btc_balance(seed)); }));
  }
  for (auto& r : runs) {
    auto answer = r.get();
    ASSERT_FALSE(answer);
    // Its own text, before the limit's timeout text: the deadline's, or, when both bases hit
    // their counts first, that neither synchronised.
    EXPECT_TRUE(answer.error() == "❌ Synchronisation Bitcoin interrompue : délai dépassé." ||
                answer.error() == "❌ Services cachés Bitcoin injoignables.")
        << answer.error();
  }
  const auto before_idle = steady_clock::now();
  testing::wait_for_idle_workers();
  EXPECT_LT(steady_clock::now() - before_idle, std::chrono::seconds(2));
  // Bounded: five milliseconds an answer, four in flight, for 2.4 seconds, four commands.
  EXPECT_LT(net.esplora.requests().size(), 4u * 4 * 2400 / 5);

  net.esplora.set_endless_history(false);
  net.esplora.set_delay(std::chrono::milliseconds(0));
  auto honest = balance(seed);
  ASSERT_TRUE(honest) << honest.error();
  EXPECT_EQ(*honest, 0.0012);
}

}  // namespace
}  // namespace vorl::btc
