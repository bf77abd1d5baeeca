// The network panel's two commands through the registry, as the page calls them.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/config.h"
#include "settings/network_settings.h"
#include "support/call_command.h"
#include "support/error_text.h"
#include "support/temp_home.h"
#include "tor/tor_client.h"

namespace vorl::app {
namespace {

using nlohmann::json;

// Drives the get and set commands against a temporary home and compares three views of the result:
// the command's answer, the values config then reports, and the files on disk. An accepted set
// must show in all three, while a refused one must leave config at its defaults and create no
// folder. The settings live in process-wide state, so the fixture resets them around each test.
const std::string kOnion = "abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx.onion";

// The defaults form an acceptable call apart from the node, so a test changes only the fields it
// is about. The fallback address ends in a slash on purpose: the stored form drops it.
json args(std::string node, std::string mode = "own", std::string socks = "", std::string bridges = "") {
  return {{"nodeHost", node}, {"esploraPrimary", ""}, {"esploraFallback", "https://mempool.space/testnet/api/"},
          {"torMode", mode},  {"torSocks", socks},    {"bridges", bridges}};
}

class NetworkSettingsCommands : public ::testing::Test {
 protected:
  // The home member is built before this body and destroyed after the destructor's, so both resets
  // run while the temporary home exists.
  NetworkSettingsCommands() { settings::testing::reset(); }
  ~NetworkSettingsCommands() override {
    settings::testing::reset();
    vorl::tor::testing::reset_tor_client();
  }
  test::TempHome home;
};

TEST_F(NetworkSettingsCommands, SetThenGetShowsTheSettingsTheDefaultsAndNoErrors) {
  auto before = test::call_command("get_network_settings", json::object());
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ((*before)["settings"]["node_host"], "");
  EXPECT_EQ((*before)["defaults"]["node_host"], config::default_node_host());
  EXPECT_TRUE((*before)["errors"].empty());
  EXPECT_TRUE((*before)["bridge_programs"].contains("obfs4"));

  auto set = test::call_command("set_network_settings", args(kOnion, "existing", "127.0.0.1:9150"));
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ((*set)["settings"]["node_host"], kOnion);
  EXPECT_EQ((*set)["settings"]["esplora_fallback"], "https://mempool.space/testnet/api");
  EXPECT_EQ((*set)["settings"]["tor_mode"], "existing");
  // The new node is in force in the running process as soon as the command answers, without a
  // restart.
  EXPECT_EQ(config::node_host(), kOnion);
  ASSERT_TRUE(config::tor_socks());
  EXPECT_EQ(config::tor_socks()->port, 9150);
  EXPECT_TRUE(std::filesystem::exists(home.config_dir() / "settings.json"));
  auto after = test::call_command("get_network_settings", json::object());
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["settings"], (*set)["settings"]);
}

TEST_F(NetworkSettingsCommands, BadValuesAnswerTheirTextAndWriteNothing) {
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // text begins this way.
  EXPECT_EQ(
      test::call_command("set_network_settings", args("nope")).error().text().rfind("❌ Adresse du nœud invalide", 0),
      0u);
  EXPECT_EQ(test::call_command("set_network_settings", args("", "tor-browser")),
            fail("❌ Mode Tor invalide : « own » ou « existing » attendu"));
  EXPECT_EQ(
      test::call_command("set_network_settings", args("", "existing", "")).error().text().rfind("❌ Tor déjà lancé", 0),
      0u);
  // The first bridge line passes and the second does not, so the number 2 shows that lines are
  // counted from one.
  EXPECT_EQ(
      test::call_command("set_network_settings", args("", "own", "", "obfs4 1.2.3.4:5 cert=a iat-mode=0\nvanilla")),
      fail("❌ Pont n° 2 : seuls les ponts obfs4 et snowflake sont pris en charge"));
  EXPECT_FALSE(std::filesystem::exists(home.config_dir()));
  EXPECT_EQ(config::node_host(), config::default_node_host());
}

}  // namespace
}  // namespace vorl::app
