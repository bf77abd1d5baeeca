// The development network's price stand-in holds a certificate whose key is public: only a
// wallet built for that network trusts it, never the wallet built with the production values.
#include <gtest/gtest.h>

#include "app/development_price.h"
#include "base/config.h"

namespace vorl {
namespace {

TEST(DevelopmentPrice, TheProductionBuildDoesNotTrustTheStandIn) {
  if (config::wallet_folder_name() != "VorlcoinWallet") GTEST_SKIP() << "a build with a folder of its own";
  EXPECT_FALSE(config::development_network());
}

TEST(DevelopmentPrice, TheCertificateIsOneCertificate) {
  const std::string_view pem = app::kDevelopmentPriceCertificate;
  EXPECT_TRUE(pem.starts_with("-----BEGIN CERTIFICATE-----\n"));
  EXPECT_TRUE(pem.ends_with("-----END CERTIFICATE-----\n"));
  EXPECT_EQ(pem.find("PRIVATE KEY"), std::string_view::npos);
}

}  // namespace
}  // namespace vorl
