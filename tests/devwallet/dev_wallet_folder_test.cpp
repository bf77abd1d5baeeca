// The wallet as the "devnet" CMake preset builds it (this program links the preset's build-time
// values, see cmake/devnet.cmake): it keeps its vault in a folder of its own beside the user's
// real one, and it reaches the development network's SOCKS stand-in and hosts.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/config.h"
#include "devnet/network.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "vault/vault.h"
#include "vault/wallet_dir.h"

namespace vorl {
namespace {

namespace fs = std::filesystem;

TEST(DevelopmentWallet, WritesItsOwnFolderAndLeavesTheRealVaultAlone) {
  test::TempHome home;
  const fs::path real = home.wallet_dir();  // where the production wallet keeps its vault
  fs::create_directories(real);
  test::write_all(real / vault::kVaultFileName, "the user's real vault");

  ASSERT_FALSE(*vault::vault_exists());  // the real vault is not the development wallet's
  ASSERT_TRUE(vault::encrypt_vault("pw", R"({"mnemonic":"development"})"));

  const fs::path mine = home.root() / ".local/share/VorlcoinWalletDevnet";
  EXPECT_EQ(*vault::get_wallet_dir(), mine);
  EXPECT_TRUE(fs::is_regular_file(mine / vault::kVaultFileName));
  EXPECT_EQ(test::read_all(real / vault::kVaultFileName), "the user's real vault");
  EXPECT_TRUE(*vault::vault_exists());
  EXPECT_EQ(*vault::destroy_vault(), "🗑️ Coffre-fort nucléarisé avec succès. Adieu !");
  EXPECT_EQ(test::read_all(real / vault::kVaultFileName), "the user's real vault");
}

TEST(DevelopmentWallet, ReachesTheDevelopmentNetwork) {
  const auto socks = config::tor_socks();
  ASSERT_TRUE(socks);  // never a real tor
  EXPECT_EQ(socks->host, "127.0.0.1");
  EXPECT_EQ(socks->port, 9950);
  EXPECT_EQ(config::node_host(), devnet::kNodeHost);
  EXPECT_EQ(config::esplora_primary(), std::string("http://") + devnet::kEsploraPrimaryHost + "/testnet/api");
  EXPECT_EQ(config::esplora_fallback(), std::string("http://") + devnet::kEsploraFallbackHost + "/testnet/api");
}

// Its window trusts the network's price stand-in (the production build's never does: the
// test of tests/app/development_price_test.cpp).
TEST(DevelopmentWallet, TrustsTheDevelopmentPrice) { EXPECT_TRUE(config::development_network()); }

}  // namespace
}  // namespace vorl
