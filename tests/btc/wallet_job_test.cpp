// The blocking job's limit and its broadcast guard, and coin selection.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "btc/btc_error.h"
#include "btc/coin_selection.h"
#include "btc/wallet_job.h"
#include "support/error_text.h"
#include "support/run_task.h"

namespace vorl::btc {
namespace {

// A job's stages as its worker is bound to use them: a second begin_broadcast (a worker that
// broadcasts twice) stops a checked build.
TEST(WalletJobDeathTest, SecondBroadcast) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  JobControl once;
  EXPECT_TRUE(once.begin_broadcast());
#ifdef NDEBUG
  EXPECT_TRUE(once.begin_broadcast());
#else
  EXPECT_DEATH((void)once.begin_broadcast(), "check `stage_ != Stage::Broadcasting' failed");
#endif
}

TEST(WalletJob, AnswerTimeoutAndCrash) {
  auto ok =
      test::run_task(run_wallet_job([](JobControl&) -> Result<Json> { return Json(1.5); }, std::chrono::seconds(30)));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->get<double>(), 1.5);

  auto crash = test::run_task(
      run_wallet_job([](JobControl&) -> Result<Json> { throw std::runtime_error("boom"); }, std::chrono::seconds(30)));
  ASSERT_FALSE(crash);
  EXPECT_EQ(crash.error(), "Thread crash: boom");

  // A worker that has not reached its broadcast when the limit passes: the timeout answers,
  // and the worker's later begin_broadcast() is refused.
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<bool> allowed;
  auto late = allowed.get_future();
  auto timed_out = test::run_task(run_wallet_job(
      [released, &allowed](JobControl& c) -> Result<Json> {
        released.wait();
        allowed.set_value(c.begin_broadcast());
        return Json("sent");
      },
      std::chrono::milliseconds(20)));
  release.set_value();
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(timed_out.error().is(BtcError::JobTimedOut));
  EXPECT_EQ(timed_out.error(), "Timeout API Bitcoin via Tor");
  EXPECT_FALSE(late.get());
  testing::wait_for_idle_workers();
}

// Once the broadcast has begun, the command waits for its outcome instead of timing out.
TEST(WalletJob, BroadcastUnderWayIsAwaited) {
  std::atomic<bool> began{false};
  auto r = test::run_task(run_wallet_job(
      [&began](JobControl& c) -> Result<Json> {
        began = c.begin_broadcast();
        // A broadcast slower than the limit (the outcome below holds whatever the timing).
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Json("sent");
      },
      std::chrono::milliseconds(5)));
  // Either the worker began first (its answer is awaited) or the limit passed first (the
  // broadcast was refused); never a timeout answer for a broadcast that went out.
  if (began) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get<std::string>(), "sent");
  } else {
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(BtcError::JobTimedOut));
  }
  testing::wait_for_idle_workers();
}

TEST(CoinSelection, ExactMatchNeedsNoChange) {
  SelectionRequest req;
  req.base_vbytes = 43;  // one P2WPKH recipient
  req.amount = 50000;
  const std::uint64_t fee_one_input = (43 + kP2wpkhInputVbytes) * kFeeRate;
  req.values = {900000, 50000 + fee_one_input + 10, 30000};
  auto s = select_coins(req).value();
  EXPECT_FALSE(s.change);
  EXPECT_EQ(s.chosen, std::vector<std::size_t>{1});
}

TEST(CoinSelection, FewestInputsOtherwise) {
  SelectionRequest req;
  req.base_vbytes = 43;
  req.amount = 250000;
  req.values = {100000, 200000, 90000, 80000, 150000};
  auto s = select_coins(req).value();
  EXPECT_TRUE(s.change);
  EXPECT_EQ(s.chosen, (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(s.total, 350000u);
}

TEST(CoinSelection, DustChangeGoesToTheFee) {
  SelectionRequest req;
  req.base_vbytes = 43;
  req.amount = 100000;
  // Enough for the amount, the fee and a change output, but the change would be below 294.
  const std::uint64_t with_change = (43 + kP2wpkhInputVbytes + kP2wpkhOutputVbytes) * kFeeRate;
  req.values = {100000 + with_change + 293 - 55};  // change of 238 sat
  auto s = select_coins(req).value();
  EXPECT_FALSE(s.change);
  req.values = {100000 + with_change + 294};
  EXPECT_TRUE(select_coins(req).value().change);
}

TEST(CoinSelection, InsufficientFunds) {
  SelectionRequest req;
  req.base_vbytes = 43;
  req.amount = 100000;
  req.values = {50000, 40000, 100};  // 100 sat costs more to spend than it is worth
  auto s = select_coins(req);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Fonds insuffisants : 89728 sat disponibles, 100086 sat nécessaires");
}

}  // namespace
}  // namespace vorl::btc
