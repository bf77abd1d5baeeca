/*
 * Checks the Keccak permutation, SHA-3 and SHAKE against fixed answers, against OpenSSL and
 * against themselves. The one-shot functions are tied to outside results first, and then serve as
 * the reference for the incremental sponge. A sponge takes all its absorb calls before its first
 * squeeze, and where assertions are compiled in a death test holds it to that order.
 */
#include "crypto/keccak/keccak.h"

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "support/pattern.h"

namespace {

using vorl::crypto::Keccak;
using vorl::test::pattern;

// The view borrows the text and leaves out a literal's terminator, so "abc" gives three bytes.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string hex(std::span<const std::uint8_t> b) { return vorl::crypto::hex_encode(b); }

// Digest of `in` by OpenSSL's implementation of the named function.
std::vector<std::uint8_t> openssl_digest(const char* name, std::span<const std::uint8_t> in, std::size_t out_len) {
  // An unknown name yields null, and the chain of conditions below then skips the remaining calls.
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::vector<std::uint8_t> out(out_len);
  bool ok = md != nullptr && ctx != nullptr && EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
            EVP_DigestUpdate(ctx, in.data(), in.size()) == 1;
  // SHAKE output has no fixed length, so it needs the finalising call that takes one. The fixed
  // digests write their own full size, so the buffer must already be that large, and the reported
  // length must equal out_len.
  if (ok && (EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF) != 0) {
    ok = EVP_DigestFinalXOF(ctx, out.data(), out.size()) == 1;
  } else if (ok) {
    unsigned len = 0;
    ok = EVP_DigestFinal_ex(ctx, out.data(), &len) == 1 && len == out_len;
  }
  // Both free functions accept null, so one path cleans up after success and after a failed setup.
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
  EXPECT_TRUE(ok) << name;
  return out;
}

// The round constants are what move an all-zero state away from zero. The first two lanes and the
// last are sampled.
TEST(Keccak, PermutationOfZeroState) {
  std::uint64_t s[25] = {};
  vorl::crypto::keccak_f1600(s);
  EXPECT_EQ(s[0], 0xF1258F7940E1DDE7ULL);
  EXPECT_EQ(s[1], 0x84D5CCF933C0478AULL);
  EXPECT_EQ(s[24], 0xEAF1FF7B5CECA249ULL);
}

TEST(Keccak, Fips202Examples) {
  EXPECT_EQ(hex(vorl::crypto::sha3_256({})), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
  EXPECT_EQ(hex(vorl::crypto::sha3_256(bytes_of("abc"))),
            "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
  EXPECT_EQ(hex(vorl::crypto::sha3_512({})),
            "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a6"
            "15b2123af1f5f94c11e3e9402c3ac558f500199d95b6d3e301758586281dcd26");
  EXPECT_EQ(hex(vorl::crypto::sha3_512(bytes_of("abc"))),
            "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e"
            "10e116e9192af3c91a7ec57647e3934057340b4cf408d5a56592f8274eec53f0");
  std::uint8_t out128[32];
  vorl::crypto::shake128(out128, {});
  EXPECT_EQ(hex(out128), "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26");
  std::uint8_t out256[64];
  vorl::crypto::shake256(out256, {});
  EXPECT_EQ(hex(out256),
            "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f"
            "d75dc4ddd8c0f200cb05019d67b592f6fc821c49479ab48640292eacb3b7c4be");
}

// Lengths around the rates (72, 136, 168) and several blocks.
TEST(Keccak, MatchesOpenSslAcrossLengths) {
  // For rate 136, an input of 135 bytes leaves a single byte for all the padding, 136 forces a
  // further block that holds only padding, and 137 carries one byte over.
  for (std::size_t n : {0, 1, 7, 8, 71, 72, 73, 135, 136, 137, 167, 168, 169, 335, 336, 1000}) {
    const auto in = pattern(n, static_cast<std::uint32_t>(n));
    const auto d256 = vorl::crypto::sha3_256(in);
    EXPECT_EQ(hex(d256), hex(openssl_digest("SHA3-256", in, 32))) << n;
    const auto d512 = vorl::crypto::sha3_512(in);
    EXPECT_EQ(hex(d512), hex(openssl_digest("SHA3-512", in, 64))) << n;
    // 600 bytes take four blocks at rate 168 and five at rate 136, so squeezing has to permute
    // between blocks.
    std::vector<std::uint8_t> out(600);
    vorl::crypto::shake128(out, in);
    EXPECT_EQ(hex(out), hex(openssl_digest("SHAKE128", in, out.size()))) << n;
    vorl::crypto::shake256(out, in);
    EXPECT_EQ(hex(out), hex(openssl_digest("SHAKE256", in, out.size()))) << n;
  }
}

// Absorbing and squeezing in uneven pieces gives the one-shot stream.
TEST(Keccak, IncrementalEqualsOneShot) {
  const auto in = pattern(1000, 7);
  std::vector<std::uint8_t> expected(1000);
  vorl::crypto::shake256(expected, in);

  // Step 136 matches the SHAKE256 rate exactly, the smaller steps leave partly filled blocks, and
  // 200 crosses a block edge within one call.
  for (std::size_t step : {1, 5, 64, 136, 200}) {
    Keccak k = Keccak::shake256();
    for (std::size_t i = 0; i < in.size(); i += step) {
      k.absorb(std::span(in).subspan(i, std::min(step, in.size() - i)));
    }
    std::vector<std::uint8_t> out(expected.size());
    // Reading in pieces of step + 3 keeps the reads off the absorb boundaries: step 136 reads 139
    // bytes, three past a block.
    for (std::size_t i = 0; i < out.size(); i += step + 3) {
      k.squeeze(std::span(out).subspan(i, std::min(step + 3, out.size() - i)));
    }
    EXPECT_EQ(out, expected) << "step " << step;
  }
}

TEST(Keccak, CopyContinuesIndependently) {
  Keccak a = Keccak::shake128();
  a.absorb(bytes_of("prefix"));
  // The copy is taken mid-absorb, with "prefix" already in the state. If the two shared state, b
  // would also take in "-one" and miss the one-shot digest of "prefix-two".
  Keccak b = a;
  a.absorb(bytes_of("-one"));
  b.absorb(bytes_of("-two"));
  std::uint8_t oa[32], ob[32], ref[32];
  a.squeeze(oa);
  b.squeeze(ob);
  vorl::crypto::shake128(ref, bytes_of("prefix-two"));
  EXPECT_NE(hex(oa), hex(ob));
  EXPECT_EQ(hex(ob), hex(ref));
}

TEST(Keccak, Sha3SqueezeStartsWithDigest) {
  Keccak k = Keccak::sha3_512();
  k.absorb(bytes_of("abc"));
  std::uint8_t out[64];
  // The sponge form has to add the same SHA-3 padding at the first squeeze as the one-shot digest
  // does.
  k.squeeze(out);
  EXPECT_EQ(hex(out), hex(vorl::crypto::sha3_512(bytes_of("abc"))));
}

// The sanitizer build is the checked build: a written precondition must really stop the
// program there (this test exists only where assertions are compiled in).
#ifndef NDEBUG
TEST(KeccakDeathTest, AbsorbAfterSqueezeStopsTheCheckedBuild) {
  // The block runs in a child process, which must die with this text in its error output. The
  // squeeze alone ends the absorb phase, even though nothing was absorbed before it.
  EXPECT_DEATH(
      {
        auto k = Keccak::shake128();
        std::uint8_t out[8];
        k.squeeze(out);
        k.absorb(bytes_of("late"));
      },
      "absorb after squeeze");
}
#endif

}  // namespace
