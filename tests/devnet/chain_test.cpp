// The development node's chain: supply, the lottery draw every 10 blocks, and the chain with its
// judgement read back from its folder after a restart.
#include "devnet/chain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "devnet/spends.h"
#include "support/error_text.h"

namespace {

using namespace vorl;
using namespace vorl::test;

TEST(DevnetChain, TheDrawAtBlockTenPaysTheWholeReserveToATicket) {
  devnet::Chain chain;
  ASSERT_TRUE(chain.mine(1, alice().address));
  ASSERT_TRUE(chain.mine(3, ""));
  const Coin coin = outputs_of(chain).front();
  EXPECT_EQ(chain.supply(), devnet::kBlockReward);

  auto late = chain.submit(ticket(alice(), coin, devnet::kBlockReward, 20));
  ASSERT_TRUE(late) << late.error();  // a ticket for a later draw waits for it
  ASSERT_TRUE(chain.mine(1, ""));
  EXPECT_EQ(chain.jackpot(), devnet::kTicketPrice);
  ASSERT_TRUE(chain.mine(5, ""));  // block 10: nobody played for it
  EXPECT_EQ(chain.jackpot(), devnet::kTicketPrice);
  ASSERT_TRUE(chain.mine(10, ""));  // block 20
  EXPECT_EQ(chain.jackpot(), 0u);
  const auto outs = outputs_of(chain);
  EXPECT_EQ(outs.back().output.stealth_address, "JACKPOT_" + alice().address);
  EXPECT_EQ(outs.back().output.aes_vault, std::to_string(devnet::kTicketPrice));
  EXPECT_EQ(outs.back().height, 20u);
  EXPECT_EQ(chain.supply(), devnet::kBlockReward - ledger::kFee);  // the fee is burnt

  // The reserve itself is nobody's coin.
  Coin reserve = outs[1];
  ASSERT_EQ(reserve.output.stealth_address, devnet::kReserveAddress);
  auto taken = chain.submit(spend(alice(), {reserve}, devnet::kTicketPrice, bob().address, 1));
  ASSERT_FALSE(taken);
  EXPECT_NE(taken.error().text().find("réserve"), std::string::npos) << taken.error().text();
}

TEST(DevnetChain, ARestartedChainHasItsBlocksMempoolAndSpentCoins) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vorl-devnet-chain-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(tmpl.data());
  std::string before;
  ledger::Transaction paid, waiting;
  {
    auto chain = devnet::Chain::open(dir);
    ASSERT_TRUE(chain) << chain.error();
    ASSERT_TRUE((*chain)->mine(2, alice().address));
    ASSERT_TRUE((*chain)->mine(3, ""));
    const auto coins = outputs_of(**chain);
    paid = spend(alice(), {coins[0]}, devnet::kBlockReward, bob().address, 1'000'000'000);
    ASSERT_TRUE((*chain)->submit(paid));
    ASSERT_TRUE((*chain)->mine(1, ""));
    waiting = spend(alice(), {coins[1]}, devnet::kBlockReward, bob().address, 2'000'000'000);
    ASSERT_TRUE((*chain)->submit(waiting));
    before = *(*chain)->all_transactions();
  }
  auto chain = devnet::Chain::open(dir);
  ASSERT_TRUE(chain) << chain.error();
  EXPECT_EQ(*(*chain)->all_transactions(), before);
  EXPECT_EQ((*chain)->height(), 6u);
  EXPECT_EQ((*chain)->mempool_size(), 1u);
  EXPECT_FALSE((*chain)->submit(paid));
  EXPECT_FALSE((*chain)->submit(waiting));
  ASSERT_TRUE((*chain)->mine(1, ""));
  EXPECT_EQ(outputs_of(**chain).size(), 2u + 2u + 2u);  // two coinbases, two transfers of two outputs

  // A line cut short by a crash never counted; anything else unreadable stops the opening.
  {
    std::ofstream(dir / "chain.jsonl", std::ios::app) << "{\"tx\":";
  }
  EXPECT_TRUE(devnet::Chain::open(dir));
  {
    std::ofstream(dir / "chain.jsonl", std::ios::app) << "garbage\n";
  }
  auto broken = devnet::Chain::open(dir);
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().text().find("Chaîne illisible"), std::string::npos) << broken.error().text();
  std::filesystem::remove_all(dir);
}

}  // namespace
