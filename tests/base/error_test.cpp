/*
 * Checks that errors built from a table of kinds and texts are told apart by kind, not by wording.
 * VORL_ERROR_KINDS expands two lists into FirstError and SecondError, and the tests turn those
 * kinds, or plain texts, into Error, Status and Result values and read them back. Beyond the
 * generated tables they share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "base/result.h"
#include "support/error_text.h"

// Two small lists standing for two modules' kinds.
#define VORL_FIRST_ERRORS(X)    \
  X(Plain, "Texte simple")      \
  X(Filled, "Besoin : {} VORL") \
  X(Twice, "{} puis {}")
// Plain repeats the name, number and text it has in the first list, so only its category can tell
// the two apart.
#define VORL_SECOND_ERRORS(X) X(Plain, "Texte simple")

VORL_ERROR_KINDS(vorl, FirstError, first, VORL_FIRST_ERRORS);
VORL_ERROR_KINDS(vorl, SecondError, second, VORL_SECOND_ERRORS);

namespace vorl {
namespace {

// Kinds start at 1 and rows at index 0, so kind k sits in rows[k - 1]: Filled is 2 and is read
// from rows[1]. The table keeps the raw text, its {} unfilled.
TEST(Error, AListNumbersItsKindsFromOne) {
  EXPECT_EQ(static_cast<int>(FirstError::Plain), 1);
  EXPECT_EQ(static_cast<int>(FirstError::Twice), 3);
  EXPECT_EQ(static_cast<int>(SecondError::Plain), 1);
  const auto rows = error_category_of<FirstError>().table().rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].kind, FirstError::Filled);
  EXPECT_EQ(rows[1].text, "Besoin : {} VORL");
  // 0 is no error, and a number past the last row no kind of the list.
  EXPECT_EQ(error_category_of<FirstError>().message(0), "");
  EXPECT_EQ(error_category_of<FirstError>().message(4), "");
  EXPECT_EQ(error_category_of<FirstError>().message(-1), "");
}

TEST(Error, AKindCarriesItsTableText) {
  const Error e = FirstError::Plain;
  EXPECT_TRUE(e.has_kind());
  EXPECT_TRUE(e.is(FirstError::Plain));
  EXPECT_EQ(e.text(), "Texte simple");
  EXPECT_EQ(e.kind().message(), "Texte simple");
  EXPECT_STREQ(e.kind().category().name(), "first");
}

// The same words in two modules are still two kinds: code decides by the kind alone.
TEST(Error, KindsOfTwoModulesNeverMeetEvenWithTheSameText) {
  const Error first = FirstError::Plain;
  const Error second = SecondError::Plain;
  EXPECT_EQ(first.text(), second.text());
  EXPECT_FALSE(first.is(SecondError::Plain));
  EXPECT_FALSE(second.is(FirstError::Plain));
  EXPECT_FALSE(first.is(FirstError::Filled));
}

TEST(Error, ATextAloneHasNoKind) {
  const Error e = std::string("Proxy invalide");
  EXPECT_FALSE(e.has_kind());
  EXPECT_FALSE(e.is(FirstError::Plain));
  EXPECT_EQ(e.text(), "Proxy invalide");
}

TEST(Error, PlaceholdersAreFilledInOrder) {
  const Status one = fail(FirstError::Filled, "10.000001000");
  ASSERT_FALSE(one);
  EXPECT_TRUE(one.error().is(FirstError::Filled));
  EXPECT_EQ(one.error(), "Besoin : 10.000001000 VORL");
  const Status two = fail(FirstError::Twice, std::string("a"), "b");
  EXPECT_EQ(two.error(), "a puis b");
  // A part holding "{}" is not filled again; a missing part leaves its "{}".
  const Status nested = fail(FirstError::Twice, "{}");
  // The single part "{}" takes the first placeholder and nothing is left for the second, so the
  // result reads just like the template.
  EXPECT_EQ(nested.error(), "{} puis {}");
  const std::string_view parts[] = {"x", "{}"};
  EXPECT_EQ(fill_placeholders("{} et {}", parts), "x et {}");
  EXPECT_EQ(fill_placeholders("sans rien", {}), "sans rien");
  // A lone brace is ordinary text, even while parts are waiting to be placed.
  EXPECT_EQ(fill_placeholders("{", parts), "{");
}

TEST(Error, ShownAsRewordsOnlyTheKindNamed) {
  // Both kinds have the same text, so only is() can show that the kind was swapped.
  const Error mapped = shown_as(Error(FirstError::Plain), FirstError::Plain, SecondError::Plain);
  EXPECT_TRUE(mapped.is(SecondError::Plain));
  const Error kept = shown_as(make_error(FirstError::Filled, "3"), FirstError::Plain, SecondError::Plain);
  EXPECT_TRUE(kept.is(FirstError::Filled));
  EXPECT_EQ(kept, "Besoin : 3 VORL");
  const Error text = shown_as(Error("réponse HTTP 500"), FirstError::Plain, SecondError::Plain);
  EXPECT_FALSE(text.has_kind());
  EXPECT_EQ(text, "réponse HTTP 500");
}

TEST(Error, PassedOnUnchanged) {
  auto lower = []() -> Result<int> { return fail(FirstError::Filled, "7"); };
  auto upper = [&]() -> Status {
    auto r = lower();
    // The error crosses from Result<int> to Status with its kind and filled-in text intact. It is
    // moved out of r, which must not be read for it afterwards.
    if (!r) return fail(std::move(r.error()));
    return {};
  };
  const Status s = upper();
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().is(FirstError::Filled));
  EXPECT_EQ(s.error(), "Besoin : 7 VORL");
}

}  // namespace
}  // namespace vorl
