/*
 * Checks the ChaCha12 word stream and the rejection sampling built on it against a vector file. A
 * key goes through key_of() into a ChaCha12Words stream; expand() draws matrix cells from it with
 * uniform_try(), noting what was consumed and refused, and check_case() compares all of that with
 * the file. The block function is checked separately on a hand-built state, and uniform_below() on
 * a fixed list of words.
 */
#include "crypto/chacha12.h"

#include <gtest/gtest.h>

#include <vector>

#include "crypto/hex.h"
#include "crypto/uniform.h"
#include "support/vectors.h"

namespace {

using vorl::crypto::ChaCha12Words;
using vorl::crypto::kLatticeQ;

std::array<std::uint8_t, 32> key_of(const std::string& hex) {
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void; bad hex fails the
  // test but still returns a key.
  std::array<std::uint8_t, 32> k{};
  EXPECT_TRUE(vorl::crypto::hex_decode_into(hex, k));
  return k;
}

// Expands a 4x4 matrix the way a commitment does; also counts the words read.
struct Expanded {
  std::uint32_t a[4][4];
  unsigned words = 0;
  // Zero-based positions in the stream of the words that were refused.
  std::vector<unsigned> rejected;
};

// Fills the cells row by row, the order the expected matrix relies on. A refused word is dropped
// and the same cell tries the next one, so a single refusal shifts every later cell by one word;
// the total read is 16 plus the refusals.
Expanded expand(const std::array<std::uint8_t, 32>& key) {
  ChaCha12Words stream(key);
  Expanded e{};
  for (auto& row : e.a) {
    for (auto& cell : row) {
      for (;;) {
        const std::uint32_t w = stream.next();
        ++e.words;
        if (vorl::crypto::uniform_try(w, kLatticeQ, &cell)) break;
        // The count already includes this word, so a refusal of the very first word is recorded as
        // 0.
        e.rejected.push_back(e.words - 1);
      }
    }
  }
  return e;
}

void check_case(const nlohmann::json& c) {
  SCOPED_TRACE(c.at("key_label").get<std::string>());
  const auto key = key_of(c.at("key_hex").get<std::string>());
  ChaCha12Words stream(key);
  std::vector<std::uint8_t> block0;
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t w = stream.next();
    // Words are laid out low byte first: 0x04030201 becomes 01 02 03 04.
    for (int b = 0; b < 4; ++b) block0.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
  }
  EXPECT_EQ(vorl::crypto::hex_encode(block0), c.at("block0_keystream_hex").get<std::string>());

  // Reading advances a stream, so each check starts a new one from the same key.
  ChaCha12Words words(key);
  for (const auto& want : c.at("keystream_words_first32")) EXPECT_EQ(words.next(), want.get<std::uint32_t>());

  const Expanded e = expand(key);
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 4; ++col) EXPECT_EQ(e.a[r][col], c.at("matrix_A")[r][col].get<std::uint32_t>());
  }
  EXPECT_EQ(e.words, c.at("words_consumed").get<unsigned>());
  EXPECT_EQ(e.rejected, c.at("rejected_word_indices").get<std::vector<unsigned>>());
}

TEST(ChaCha12, KeystreamAndMatrixCases) {
  const auto file = vorl::test::load_vector_file("chacha12-matrix.json");
  ASSERT_EQ(file.at("rounds").get<int>(), 12);
  // The zone decides which words are refused; if it differed, every matrix after a refusal would
  // be misaligned.
  ASSERT_EQ(file.at("zone").get<std::uint32_t>(), vorl::crypto::uniform_zone(kLatticeQ));
  ASSERT_GE(file.at("cases").size(), 3u);
  for (const auto& c : file.at("cases")) check_case(c);
}

TEST(ChaCha12, RejectionCaseSkipsTheRejectedWord) {
  const auto file = vorl::test::load_vector_file("chacha12-matrix.json");
  const auto& c = file.at("rejection_case");
  check_case(c);
  std::uint32_t v = 0;
  EXPECT_FALSE(vorl::crypto::uniform_try(c.at("rejected_word").get<std::uint32_t>(), kLatticeQ, &v));
}

TEST(ChaCha12, DrawTable) {
  const auto file = vorl::test::load_vector_file("chacha12-matrix.json");
  for (const auto& row : file.at("draw_table")) {
    const auto w = row.at("word").get<std::uint32_t>();
    SCOPED_TRACE(w);
    // Widened to 64 bits for the product, then cut to the low half, which is the part compared
    // with the zone.
    EXPECT_EQ(static_cast<std::uint32_t>(static_cast<std::uint64_t>(w) * kLatticeQ),
              row.at("low32_of_product").get<std::uint32_t>());
    std::uint32_t v = 0;
    const bool accepted = vorl::crypto::uniform_try(w, kLatticeQ, &v);
    EXPECT_EQ(accepted, row.at("accepted").get<bool>());
    // A value is compared only for an accepted word; a refused one yields no draw.
    if (accepted) {
      EXPECT_EQ(v, row.at("value").get<std::uint32_t>());
    }
  }
}

TEST(ChaCha12, BlockFunctionMatchesRfc7539With20Rounds) {
  const auto file = vorl::test::load_vector_file("chacha12-matrix.json");
  const auto& c = file.at("rfc7539_chacha20_block_check");
  const auto key = key_of(c.at("key_hex").get<std::string>());
  std::array<std::uint8_t, 12> nonce{};
  ASSERT_TRUE(vorl::crypto::hex_decode_into(c.at("nonce_hex").get<std::string>(), nonce));
  std::array<std::uint32_t, 16> st{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  auto le = [](const std::uint8_t* p) {
    // The top byte is cast before its shift because 0x80 << 24 does not fit a signed int.
    return static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  };
  // State layout: constants in words 0 to 3, key in 4 to 11, block counter in 12, nonce in 13 to
  // 15.
  for (int i = 0; i < 8; ++i) st[4 + i] = le(key.data() + 4 * i);
  st[12] = c.at("block_counter").get<std::uint32_t>();
  for (int i = 0; i < 3; ++i) st[13 + i] = le(nonce.data() + 4 * i);
  std::array<std::uint8_t, 64> out{};
  vorl::crypto::chacha_block(st, c.at("rounds").get<int>(), out);
  EXPECT_EQ(vorl::crypto::hex_encode(out), c.at("block_hex").get<std::string>());
}

TEST(Uniform, ZonesAndCallableSource) {
  EXPECT_EQ(vorl::crypto::uniform_zone(kLatticeQ), 0xFFC001FFu);
  // 5 << 29 is 0xA0000000, the largest shift that fits 32 bits; less one, it is the zone.
  EXPECT_EQ(vorl::crypto::uniform_zone(5), 0x9FFFFFFFu);
  // 0x20000000 * 5 = 0xA0000000 lies above the zone: rejected; 0x80000000 * 5 = 0x2_80000000 gives 2.
  std::vector<std::uint32_t> words = {0x20000000u, 0x80000000u};
  std::size_t i = 0;
  EXPECT_EQ(vorl::crypto::uniform_below(5, [&] { return words[i++]; }), 2u);
  // Exactly one refused and one accepted word were read.
  EXPECT_EQ(i, 2u);
}

}  // namespace
