/*
 * Checks the French BIP-39 word list and the conversions between entropy, phrase and seed. The
 * vector file drives both directions: entropy to phrase to seed, and phrase back to entropy. The
 * rule that ties them together is that parse_mnemonic accepts several spellings but returns one
 * normal form, and mnemonic_to_seed expects exactly that form. The remaining tests give the parser
 * odd spacing and malformed phrases, and run the permitted and refused entropy lengths.
 */
#include "bitcoin/bip39.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitcoin/bip39_wordlist.h"
#include "crypto/hex.h"
#include "crypto/sha2.h"
#include "support/error_text.h"
#include "support/vectors.h"

namespace vorl::bitcoin {
namespace {

std::vector<std::uint8_t> unhex(const std::string& s) { return crypto::hex_decode(s).value(); }

TEST(Bip39Wordlist, IsThePublishedFrenchList) {
  const char* text = detail::kBip39FrenchText;
  // The digest covers the whole embedded text without its terminating NUL, so a changed word,
  // order or line ending shows here even if the lookups below still pass.
  const auto digest = crypto::sha256(std::span(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)));
  EXPECT_EQ(crypto::hex_encode(digest), "ebc3959ab7801a1df6bac4fa7d970652f1df76b683cd2f4003c941c63d517e59");
  const auto words = french_words();
  EXPECT_EQ(words.front(), "abaisser");
  EXPECT_EQ(words.back(), "zoologie");
  // Indexes count from 0 over 2048 words, so the last word is 2047: the largest value of the 11
  // bits that a word carries.
  EXPECT_EQ(french_word_index("zoologie"), 2047u);
  EXPECT_EQ(french_word_index("abandon"), 1u);
  EXPECT_FALSE(french_word_index("about"));
  EXPECT_FALSE(french_word_index(""));
  // Accented words are looked up in their NFKD form only.
  EXPECT_TRUE(french_word_index("d\x65\xcc\x81penser"));
  // C3 A9 is the accented letter as one composed character; the line above spells it as "e"
  // followed by the combining accent CC 81. The lookup does not normalize, so its caller must do
  // so first.
  EXPECT_FALSE(french_word_index("d\xc3\xa9penser"));
}

class Bip39Vectors : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so the file is loaded again each time
  // and no test sees another's changes.
  nlohmann::json file = test::load_vector_file("bip39-french.json");
};

TEST_F(Bip39Vectors, EntropyGivesPhraseAndSeed) {
  // A fixed count keeps a shortened or empty file from passing by running the loop too few times.
  ASSERT_EQ(file["cases"].size(), 6u);
  for (const auto& c : file["cases"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    const auto entropy = unhex(c["entropy_hex"]);
    auto m = mnemonic_from_entropy(entropy);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->phrase, c["mnemonic"].get<std::string>());
    auto seed = mnemonic_to_seed(m->phrase);
    ASSERT_TRUE(seed);
    EXPECT_EQ(crypto::hex_encode(std::span(seed->data(), seed->size())), c["seed_hex"].get<std::string>());
  }
}

// The seed is made from a phrase as the parser returns it: the same words spelled another way
// (composed accents, doubled spaces, capitals) would give another seed, so a checked build
// stops there.
using Bip39VectorsDeathTest = Bip39Vectors;
TEST_F(Bip39VectorsDeathTest, TheSeedIsMadeFromAReturnedPhrase) {
  // The threadsafe style starts the test program afresh for each death check instead of only
  // forking, which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto& c = file["cases"][2];  // its words have accents: the NFC text differs
  const std::string phrase = c["mnemonic"].get<std::string>();
  // If the composed text were equal to the phrase, it would be a valid argument and the death
  // expected below would not come.
  ASSERT_NE(c["mnemonic_nfc"].get<std::string>(), phrase);
  ASSERT_TRUE(mnemonic_to_seed(phrase));
  const std::vector<std::string> others = {c["mnemonic_nfc"].get<std::string>(), " " + phrase, phrase + " ",
                                           "pas une phrase", ""};
  for (const std::string& other : others) {
    SCOPED_TRACE(other);
#ifdef NDEBUG
    // With NDEBUG the check is not active, and a seed comes back for whatever text is given, even
    // an empty one.
    EXPECT_TRUE(mnemonic_to_seed(other));
#else
    // The message is matched as a regular expression, hence the escaped parentheses.
    EXPECT_DEATH((void)mnemonic_to_seed(other), "check `is_returned_phrase\\(phrase\\)' failed");
#endif
  }
}

TEST_F(Bip39Vectors, PhraseParsesBackToItsEntropy) {
  for (const auto& c : file["cases"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    for (const char* member : {"mnemonic", "mnemonic_nfc"}) {
      auto m = parse_mnemonic(c[member].get<std::string>());
      ASSERT_TRUE(m) << member;
      // The returned phrase is compared with the decomposed member for both spellings, so composed
      // input has to come out normalized.
      EXPECT_EQ(m->phrase, c["mnemonic"].get<std::string>()) << member;
      EXPECT_EQ(crypto::hex_encode(std::span(m->entropy.data(), m->entropy.size())),
                c["entropy_hex"].get<std::string>());
    }
  }
}

TEST_F(Bip39Vectors, InvalidPhrasesAreRefused) {
  ASSERT_EQ(file["invalid"].size(), 3u);
  for (const auto& c : file["invalid"]) {
    auto m = parse_mnemonic(c["mnemonic"].get<std::string>());
    ASSERT_FALSE(m) << c["reason"].get<std::string>();
    EXPECT_EQ(m.error(), "Phrase invalide");
  }
}

TEST_F(Bip39Vectors, AnyWhiteSpaceSeparatesWords) {
  const std::string phrase = file["cases"][3]["mnemonic"];  // 12 words, with accents
  std::string spaced;
  const std::string seps[] = {
      "  ",     "\t",          "\n", "\xc2\xa0" /* no-break space */, "\xe3\x80\x80" /* ideographic */,
      " \r\n ", "\xe2\x80\xa8" /* line separator */};
  // Twelve words have eleven gaps and there are seven separators, so k goes through the whole list
  // once and then reuses the first four.
  std::size_t k = 0;
  for (const char ch : phrase) {
    if (ch == ' ') spaced += seps[k++ % std::size(seps)];
    else spaced += ch;
  }
  for (const std::string& text : {spaced, "  " + phrase + "\n", "\n\t" + phrase + "  \r\n"}) {
    auto m = parse_mnemonic(text);
    ASSERT_TRUE(m) << text;
    EXPECT_EQ(m->phrase, phrase);
  }
}

TEST(Bip39, MalformedPhrasesAreRefused) {
  // The trailing space lets the repeated pieces and a last word be joined without further
  // separators.
  const std::string word = "abaisser ";
  std::string eleven, thirteen;
  for (int i = 0; i < 11; ++i) eleven += word;
  for (int i = 0; i < 13; ++i) thirteen += word;
  // The explicit length 9 in the last entry keeps the NUL; without it the string would end before
  // that byte.
  const std::string cases[] = {
      "",
      "   \n\t ",
      eleven + "anaphore",                                      // 12 words, bad checksum
      eleven,                                                   // 11 words
      thirteen,                                                 // 13 words
      std::string("abaisser\xff ") + eleven,                    // not UTF-8
      "ABAISSER ABAISSER ABAISSER ABAISSER ABAISSER ABAISSER ABAISSER ABAISSER ABAISSER ABAISSER ABAISSER ABAISSER",
      std::string("abaisser\0", 9) + eleven,                    // NUL inside a word
  };
  for (const auto& text : cases) {
    auto m = parse_mnemonic(text);
    ASSERT_FALSE(m) << text;
    EXPECT_EQ(m.error(), "Phrase invalide");
  }
}

TEST(Bip39, EveryEntropyLengthRoundTrips) {
  for (std::size_t n : {16u, 20u, 24u, 28u, 32u}) {
    std::vector<std::uint8_t> entropy(n);
    // The values differ by position and by length: for n = 16 they start 16, 53, 90 and wrap
    // modulo 256.
    for (std::size_t i = 0; i < n; ++i) entropy[i] = static_cast<std::uint8_t>(i * 37 + n);
    auto m = mnemonic_from_entropy(entropy);
    ASSERT_TRUE(m);
    const auto words = std::count(m->phrase.begin(), m->phrase.end(), ' ') + 1;
    // Each 4 bytes of entropy add one checksum bit, and a word holds 11 bits: 16 bytes give 128 +
    // 4 = 132 bits, or 12 words; 32 bytes give 264 bits, or 24 words.
    EXPECT_EQ(static_cast<std::size_t>(words), n * 3 / 4);
    auto back = parse_mnemonic(m->phrase);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::equal(entropy.begin(), entropy.end(), back->entropy.begin(), back->entropy.end()));
  }
  // 15 and 17 are not multiples of 4; 0, 12 and 36 are, but lie outside the range from 16 to 32.
  for (std::size_t n : {0u, 12u, 15u, 17u, 36u}) {
    std::vector<std::uint8_t> entropy(n);
    auto m = mnemonic_from_entropy(entropy);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), "Entropie invalide");
  }
}

}  // namespace
}  // namespace vorl::bitcoin
