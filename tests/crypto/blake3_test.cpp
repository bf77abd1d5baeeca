/*
 * Checks BLAKE3 against a vector file and against itself. Each vector case rebuilds its input from
 * a length alone, then compares the plain, keyed and key-derivation modes in hex. The other tests
 * need no file: they take the one-shot blake3() as the reference for split updates and for hashing
 * on after a finalize.
 */
#include "crypto/blake3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/hex.h"
#include "support/vectors.h"

namespace {

using vorl::crypto::Blake3Hasher;

std::vector<std::uint8_t> pattern_input(std::size_t len) {
  std::vector<std::uint8_t> v(len);
  // The period of 251 shares no factor with 64 or 1024, so neighbouring blocks and chunks differ:
  // byte 0 is 0, byte 1024 is 20.
  for (std::size_t i = 0; i < len; ++i) v[i] = static_cast<std::uint8_t>(i % 251);
  return v;
}

std::string extended(const Blake3Hasher& h, std::size_t len) {
  std::vector<std::uint8_t> out(len);
  h.finalize(out);
  return vorl::crypto::hex_encode(out);
}

TEST(Blake3, OfficialVectorsAllModesAndLengths) {
  const auto file = vorl::test::load_vector_file("blake3.json");
  const std::string key_text = file.at("key").get<std::string>();
  // Must hold before the copy below, which would overrun the 32-byte array with a longer key.
  ASSERT_EQ(key_text.size(), 32u);
  std::array<std::uint8_t, 32> key;
  std::copy(key_text.begin(), key_text.end(), key.begin());
  const std::string context = file.at("context_string").get<std::string>();
  ASSERT_GE(file.at("cases").size(), 30u);

  for (const auto& c : file.at("cases")) {
    const auto len = c.at("input_len").get<std::size_t>();
    SCOPED_TRACE("input_len " + std::to_string(len));
    const auto input = pattern_input(len);

    Blake3Hasher plain;
    plain.update(input);
    const std::string want_hash = c.at("hash").get<std::string>();
    EXPECT_EQ(extended(plain, want_hash.size() / 2), want_hash);
    // The default 32-byte digest is the start of the extended output, hence the first 64 hex
    // digits.
    EXPECT_EQ(vorl::crypto::hex_encode(vorl::crypto::blake3(input)), want_hash.substr(0, 64));

    Blake3Hasher keyed = Blake3Hasher::keyed(key);
    keyed.update(input);
    const std::string want_keyed = c.at("keyed_hash").get<std::string>();
    EXPECT_EQ(extended(keyed, want_keyed.size() / 2), want_keyed);
    EXPECT_EQ(vorl::crypto::hex_encode(keyed.finalize()), want_keyed.substr(0, 64));

    Blake3Hasher derive = Blake3Hasher::derive_key(context);
    derive.update(input);
    const std::string want_derive = c.at("derive_key").get<std::string>();
    EXPECT_EQ(extended(derive, want_derive.size() / 2), want_derive);
  }
}

TEST(Blake3, SplitUpdatesMatchOneShot) {
  const auto input = pattern_input(5000);
  const auto want = vorl::crypto::blake3(input);
  // Steps on and beside the 64-byte block and the 1024-byte chunk; with 1024, the last update gets
  // only 904 bytes.
  for (std::size_t step : {1u, 7u, 63u, 64u, 65u, 1023u, 1024u, 1025u}) {
    Blake3Hasher h;
    for (std::size_t pos = 0; pos < input.size(); pos += step) {
      h.update(std::span<const std::uint8_t>(input).subspan(pos, std::min(step, input.size() - pos)));
    }
    EXPECT_EQ(h.finalize(), want) << "step " << step;
  }
}

TEST(Blake3, FinalizeDoesNotDisturbState) {
  Blake3Hasher h;
  h.update(std::string_view("abc"));
  const auto first = h.finalize();
  EXPECT_EQ(h.finalize(), first);
  h.update(std::string_view("def"));
  EXPECT_EQ(h.finalize(), vorl::crypto::blake3(std::string_view("abcdef")));
}

}  // namespace
