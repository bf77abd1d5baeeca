// The key record's start height: kept when it is a height, read as 0 (start from the beginning)
// otherwise, and written only when there is one, so that every other record reads as before.
#include "vault/wallet_keys.h"
#include "support/error_text.h"

#include <gtest/gtest.h>

namespace vorl::vault {
namespace {

nlohmann::json record() {
  nlohmann::json k = nlohmann::json::object();
  for (const char* m : {"mnemonic", "btc_address", "btc_pubkey_hex", "vorl_address", "master_seed_hex",
                        "kyber_secret_hex", "dilithium_public_hex", "dilithium_secret_hex"})
    k[m] = m;
  return k;
}

TEST(WalletKeysStartHeight, ReadAsAHeightOrZero) {
  struct Case {
    const char* name;
    nlohmann::json value;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"a height", 1234, 1234}, {"the largest", 18446744073709551615ull, 18446744073709551615ull},
      {"zero", 0, 0},           {"negative", -5, 0},
      {"fractional", 12.5, 0},  {"text", "1234", 0},
      {"null", nullptr, 0},     {"an object", nlohmann::json::object({{"h", 1}}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto j = record();
    j["start_height"] = c.value;
    const auto keys = wallet_keys_from_json(j);
    ASSERT_TRUE(keys.has_value()) << keys.error();
    EXPECT_EQ(keys->start_height, c.expected);
  }
  const auto without = wallet_keys_from_json(record());
  ASSERT_TRUE(without.has_value());
  EXPECT_EQ(without->start_height, 0u);
}

TEST(WalletKeysStartHeight, WrittenOnlyWhenThereIsOne) {
  auto keys = *wallet_keys_from_json(record());
  EXPECT_FALSE(to_json(keys).contains("start_height"));
  EXPECT_EQ(to_json(keys).size(), 8u);
  keys.start_height = 77;
  const Json j = to_json(keys);
  EXPECT_EQ(j.back(), Json(77));  // after the eight text members
  const auto back = wallet_keys_from_text(j.dump());
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->start_height, 77u);
}

}  // namespace
}  // namespace vorl::vault
