// The three strengths of written checks: what a broken one does in this build.
#include "base/check.h"
#include "support/error_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

int evaluations = 0;

// Passes its value through and leaves a trace in the counter, which shows whether a macro ran its
// expression at all.
bool counted(bool value) {
  ++evaluations;
  return value;
}

// A failed check returns from the function with an error, so the return type must be able to hold
// one: halve(7) never reaches the division.
vorl::Result<int> halve(int n) {
  VORL_CHECK_NONFATAL(n % 2 == 0);
  return n / 2;
}

vorl::Status accept_positive(int n) {
  VORL_CHECK_NONFATAL(n > 0);
  return {};
}

TEST(CheckDeathTest, AssertStopsTheProcessInEveryBuild) {
  // The threadsafe style runs the death statement in a freshly started copy of the test program,
  // not directly in a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VORL_ASSERT(1 + 1 == 2);
  EXPECT_DEATH(VORL_ASSERT(1 + 1 == 3), "check_test\\.cpp:[0-9]+: .*: check `1 \\+ 1 == 3' failed");
}

TEST(CheckDeathTest, AssumeStopsTheProcessOnlyInCheckedBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(counted(true));
  // The direct call above already counted 1; from 0, the count checked below is the macro's alone.
  evaluations = 0;
  VORL_ASSUME(counted(true));
#ifdef NDEBUG
  VORL_ASSUME(counted(false));
  EXPECT_EQ(evaluations, 0);  // not even evaluated
#else
  EXPECT_EQ(evaluations, 1);
  EXPECT_DEATH(VORL_ASSUME(counted(false)), "check `counted\\(false\\)' failed");
#endif
}

TEST(Check, NonFatalGivesAnInternalErrorText) {
  ASSERT_EQ(halve(8), 4);
  EXPECT_TRUE(accept_positive(1).has_value());
  const vorl::Result<int> odd = halve(7);
  ASSERT_FALSE(odd.has_value());
  EXPECT_TRUE(odd.error().text().starts_with("❌ Erreur interne : vérification « n % 2 == 0 » échouée ("))
      << odd.error().text();
  // The line number after the colon is left unmatched, so the check in halve can move.
  EXPECT_NE(odd.error().text().find("check_test.cpp:"), std::string::npos) << odd.error().text();
  const vorl::Status negative = accept_positive(-1);
  ASSERT_FALSE(negative.has_value());
  EXPECT_TRUE(negative.error().text().starts_with(vorl::kInternalErrorPrefix)) << negative.error().text();
}

TEST(Check, InternalErrorTextIsThePrefixAndTheCause) {
  EXPECT_EQ(vorl::internal_error_text("exception"), "❌ Erreur interne : exception");
}

}  // namespace
