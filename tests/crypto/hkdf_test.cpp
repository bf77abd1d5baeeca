#include <gtest/gtest.h>

#include <vector>

#include "crypto/hex.h"
#include "crypto/hkdf.h"

namespace {

using namespace vorl;

// RFC 5869, test case 3 (no salt, no info): the first 32 bytes of its output.
TEST(Hkdf, Sha256WithoutSaltMatchesTheRfc) {
  const std::vector<std::uint8_t> ikm(22, 0x0b);
  const auto okm = crypto::hkdf_sha256(ikm, "");
  ASSERT_TRUE(okm.has_value());
  EXPECT_EQ(crypto::hex_encode(*okm), "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
  // Another label, another key.
  EXPECT_NE(*crypto::hkdf_sha256(ikm, "a"), *okm);
}

}  // namespace
