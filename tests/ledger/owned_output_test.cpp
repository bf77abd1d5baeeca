/*
 * Checks how outputs are recognised as belonging to one key, and what amount they carry. Outputs
 * are made with test::sealed_output, for the fixture's key or a second one, or with
 * test::plain_output for rewards, and then go through open_owned_output, recognise_output or the
 * batched recognise_outputs. The zero-amount flag changes the verdict: without it an amount of 0
 * counts as no match. The keys are made once per suite and only read by the tests, so they can be
 * shared.
 */
#include "ledger/owned_output.h"

#include <gtest/gtest.h>

#include "sealing.h"

namespace {

using namespace vorl;
using test::sealed_output;

class OwnedOutput : public ::testing::Test {
 protected:
  // The death test uses the same class under a second suite name, so gtest runs this and the
  // teardown once for each name, with new keys each time. Nothing may rely on the keys staying the
  // same from one suite to the other.
  static void SetUpTestSuite() {
    keys_ = new mlkem768::KeyPair(mlkem768::keygen());
    other_ = new mlkem768::KeyPair(mlkem768::keygen());
    expanded_ = new mlkem768::ExpandedSecretKey(
        *mlkem768::ExpandedSecretKey::from_secret_key(std::span(keys_->secret_key.data(), keys_->secret_key.size())));
    address_ = new std::string(crypto::hex_encode(keys_->public_key));
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete other_;
    delete expanded_;
    delete address_;
  }
  static std::optional<std::uint64_t> open(const ledger::TransactionOutput& o) {
    return ledger::open_owned_output(o, *expanded_, *address_);
  }

  static mlkem768::KeyPair* keys_;
  static mlkem768::KeyPair* other_;
  static mlkem768::ExpandedSecretKey* expanded_;
  static std::string* address_;
};
mlkem768::KeyPair* OwnedOutput::keys_ = nullptr;
mlkem768::KeyPair* OwnedOutput::other_ = nullptr;
mlkem768::ExpandedSecretKey* OwnedOutput::expanded_ = nullptr;
std::string* OwnedOutput::address_ = nullptr;

// One leading plus is allowed, white space is not, and a value one above UINT64_MAX fails instead
// of wrapping. The last entry is a digit from another script: only ASCII digits count.
TEST(ParseFlames, DecimalRule) {
  EXPECT_EQ(ledger::parse_flames("1500"), 1500u);
  EXPECT_EQ(ledger::parse_flames("+7"), 7u);
  EXPECT_EQ(ledger::parse_flames("0"), 0u);
  EXPECT_EQ(ledger::parse_flames("18446744073709551615"), UINT64_MAX);
  for (const char* bad : {"", "+", "++7", "-3", "1.5", " 1", "1 ", "18446744073709551616", "0x10", "١"}) {
    EXPECT_FALSE(ledger::parse_flames(bad).has_value()) << bad;
  }
}

// A sealed text is a decimal amount, exactly one bar and a remainder, which may be empty. So 7 and
// 7|a|b both fail, and so does a remainder holding the byte 0xff, which UTF-8 never contains.
TEST_F(OwnedOutput, SealedPlaintextRules) {
  struct Case {
    std::string plaintext;
    std::optional<std::uint64_t> amount;
  };
  const std::vector<Case> cases = {
      {test::amount_plaintext(1'000'000'000), 1'000'000'000},
      {"+7|x", 7},
      {"7|", 7},
      {"0|" + std::string(64, 'a'), std::nullopt},
      {"7", std::nullopt},
      {"7|a|b", std::nullopt},
      {"-7|a", std::nullopt},
      {"7.0|a", std::nullopt},
      {std::string("7|\xff"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open(sealed_output(keys_->public_key, c.plaintext)), c.amount) << c.plaintext;
  }
  // Amount 0 is accepted only when asked for (the history).
  const auto zero = sealed_output(keys_->public_key, "0|x");
  const auto m = ledger::recognise_output(zero, *expanded_, *address_, true);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->amount, 0u);
  EXPECT_EQ(m->kind, ledger::OwnedKind::Sealed);
}

TEST_F(OwnedOutput, SealedShapeDefects) {
  const auto good = sealed_output(keys_->public_key, "5|x");
  EXPECT_EQ(open(good), 5u);
  // ML-KEM decapsulation does not report a capsule made for another key; it yields an unrelated
  // secret, so the refusal has to come from a later step.
  EXPECT_FALSE(open(sealed_output(other_->public_key, "5|x")).has_value());

  // What follows the prefix in the address is not needed for a match: the bare prefix still opens
  // as 5. The PQ_VORL_ case at the end shows that the prefix itself is case-sensitive.
  auto bare_prefix = good;
  bare_prefix.stealth_address = "pq_vorl_";
  EXPECT_EQ(open(bare_prefix), 5u);
  auto upper = good;
  upper.kyber_capsule = std::string(upper.kyber_capsule.size(), 'A');
  EXPECT_FALSE(open(upper).has_value());  // decodes, but is another capsule
  auto short_capsule = good;
  // An ML-KEM-768 capsule is 1088 bytes, or 2176 hex digits; this leaves 2174, one byte short.
  short_capsule.kyber_capsule.resize(2 * 1087);
  EXPECT_FALSE(open(short_capsule).has_value());
  auto long_capsule = good;
  long_capsule.kyber_capsule += "00";
  EXPECT_FALSE(open(long_capsule).has_value());
  auto odd = good;
  odd.aes_vault += "0";
  EXPECT_FALSE(open(odd).has_value());
  auto short_vault = good;
  short_vault.aes_vault.resize(24);
  EXPECT_FALSE(open(short_vault).has_value());
  auto tampered = good;
  // Changes the last digit whatever it was; writing a fixed digit would leave the vault intact
  // about once in 16 runs.
  tampered.aes_vault.back() = tampered.aes_vault.back() == '0' ? '1' : '0';
  EXPECT_FALSE(open(tampered).has_value());
  auto other_prefix = good;
  other_prefix.stealth_address = "PQ_VORL_00";
  EXPECT_FALSE(open(other_prefix).has_value());
}

// A reward's vault is the decimal amount in plain text, and its address must be the prefix and the
// whole public key in lower-case hex: upper case, one digit more or another key gives no match.
TEST_F(OwnedOutput, RewardOutputs) {
  struct Case {
    std::string address;
    std::string vault;
    std::optional<std::uint64_t> amount;
  };
  std::string upper = *address_;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::vector<Case> cases = {
      {"COINBASE_" + *address_, "1500", 1500},
      {"JACKPOT_" + *address_, "+20", 20},
      {"COINBASE_" + *address_, "1.5", std::nullopt},
      {"COINBASE_" + *address_, "-3", std::nullopt},
      {"COINBASE_" + *address_, "", std::nullopt},
      {"COINBASE_" + *address_, "0", std::nullopt},
      {"COINBASE_" + upper, "1500", std::nullopt},
      {"COINBASE_" + *address_ + "0", "1500", std::nullopt},
      {"COINBASE_" + crypto::hex_encode(other_->public_key), "1500", std::nullopt},
      {"LOTTERY_RESERVE", "10000000000", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open(test::plain_output(c.address, c.vault)), c.amount) << c.address.substr(0, 12) << " " << c.vault;
  }
  const auto m = ledger::recognise_output(test::plain_output("JACKPOT_" + *address_, "0"), *expanded_, *address_, true);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->kind, ledger::OwnedKind::Reward);
}

// The batched form decapsulates four at a time and opens only the vaults of capsules made for
// the key: whatever the mix and however many sealed outputs are left over for the last group,
// each result is the output's own.
TEST_F(OwnedOutput, BatchAgreesWithOneByOne) {
  const auto good = sealed_output(keys_->public_key, "5|x");
  auto short_capsule = good, odd_vault = good, tampered = good;
  short_capsule.kyber_capsule.resize(2 * 1087);
  odd_vault.aes_vault += "0";
  tampered.aes_vault.back() = tampered.aes_vault.back() == '0' ? '1' : '0';
  const std::vector<ledger::TransactionOutput> outputs = {
      good,
      sealed_output(keys_->public_key, "0|x"),
      sealed_output(other_->public_key, "6|x"),
      short_capsule,
      sealed_output(keys_->public_key, "7|x"),
      test::plain_output("COINBASE_" + *address_, "1500"),
      odd_vault,
      tampered,
      sealed_output(keys_->public_key, "8|x"),
      test::plain_output("JACKPOT_" + *address_, "0"),
      good,
      sealed_output(keys_->public_key, "9|x|y"),
  };
  using Expected = std::optional<std::pair<std::uint64_t, ledger::OwnedKind>>;
  const auto sealed = [](std::uint64_t a) { return Expected({a, ledger::OwnedKind::Sealed}); };
  for (const bool accept_zero : {false, true}) {
    const Expected zero_sealed = accept_zero ? sealed(0) : std::nullopt;
    const Expected zero_reward = accept_zero ? Expected({0, ledger::OwnedKind::Reward}) : std::nullopt;
    const std::vector<Expected> expected = {
        sealed(5),    zero_sealed,  std::nullopt, std::nullopt, sealed(7), Expected({1500, ledger::OwnedKind::Reward}),
        std::nullopt, std::nullopt, sealed(8),    zero_reward,  sealed(5), std::nullopt};
    ASSERT_EQ(expected.size(), outputs.size());
    // Runs each contiguous slice of the 12 outputs, 78 for each flag value, so that an output
    // lands at different places in a group of four and the last group varies in size.
    for (std::size_t begin = 0; begin < outputs.size(); ++begin) {
      for (std::size_t end = begin + 1; end <= outputs.size(); ++end) {
        std::vector<ledger::OutputText> batch;
        for (std::size_t i = begin; i < end; ++i) batch.push_back(ledger::text_of(outputs[i]));
        // The slots start out filled with 99 and Reward, so one that the call fails to write is
        // noticed, where nullopt would look like a correct refusal.
        std::vector<std::optional<ledger::OwnedMatch>> results(batch.size(),
                                                               ledger::OwnedMatch{99, ledger::OwnedKind::Reward});
        ledger::recognise_outputs(batch, *expanded_, *address_, accept_zero, results);
        for (std::size_t i = begin; i < end; ++i) {
          const auto& got = results[i - begin];
          ASSERT_EQ(got.has_value(), expected[i].has_value()) << begin << ".." << end << " at " << i;
          if (got) {
            EXPECT_TRUE(got->amount == expected[i]->first && got->kind == expected[i]->second) << i;
          }
        }
      }
    }
  }
}

// One result per output: a results span of another length stops the process (every build)
// rather than be written past its end or left partly unwritten.
using OwnedOutputDeathTest = OwnedOutput;
// The threadsafe style runs the test program afresh for the dying statement instead of only
// forking, so the child repeats the suite's set-up. The lengths 0, 2 and 4 lie on both sides of
// the 3 outputs; with 3 the call returns and has written the last slot too.
TEST_F(OwnedOutputDeathTest, OneResultPerOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ledger::TransactionOutput reward = test::plain_output("COINBASE_" + *address_, "1");
  const std::vector<ledger::OutputText> batch(3, ledger::text_of(reward));
  for (const std::size_t length : {0u, 2u, 4u}) {
    SCOPED_TRACE(length);
    std::vector<std::optional<ledger::OwnedMatch>> results(length);
    EXPECT_DEATH(ledger::recognise_outputs(batch, *expanded_, *address_, true, results),
                 "check `results.size\\(\\) == outputs.size\\(\\)' failed");
  }
  std::vector<std::optional<ledger::OwnedMatch>> results(3);
  ledger::recognise_outputs(batch, *expanded_, *address_, true, results);
  ASSERT_TRUE(results[2].has_value());
  EXPECT_EQ(results[2]->amount, 1u);
}

// This overload takes the key unexpanded. An ML-KEM-768 secret key is 2400 bytes; with 2399 the
// call returns no amount instead of stopping the process.
TEST_F(OwnedOutput, RawSecretKeyOverload) {
  const auto o = sealed_output(keys_->public_key, "9|x");
  EXPECT_EQ(ledger::open_owned_output(o, std::span(keys_->secret_key.data(), keys_->secret_key.size()), *address_), 9u);
  EXPECT_FALSE(ledger::open_owned_output(o, std::span(keys_->secret_key.data(), 2399), *address_).has_value());
}

}  // namespace
