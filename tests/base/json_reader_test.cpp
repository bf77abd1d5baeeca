// The one reader of JSON texts from outside: nesting bounded before anything is built, syntax
// errors that can be told not to quote the text, explanations that never echo long values.
#include "base/json_reader.h"
#include "support/error_text.h"

#include <gtest/gtest.h>

namespace vorl {
namespace {

// Repeats open, then adds middle, then repeats close: depth 2 with the object arguments used below
// gives {"a":{"a":null}}. An object key needs a value, hence middle; empty arrays do without one.
std::string nested(int depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& middle = "") {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += middle;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(JsonReader, NestingUpToTheBoundIsRead) {
  EXPECT_TRUE(json_reader::parse(nested(json_reader::kMaxDepth)).has_value());
  EXPECT_TRUE(json_reader::parse_ordered(nested(json_reader::kMaxDepth, "{\"a\":", "}", "null")).has_value());
  // Brackets inside strings are text, escaped quotes included.
  const std::string in_text = "[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]";
  // If the escaped quote ended the string, the 500 braces after it would count as nesting and
  // exceed the bound.
  EXPECT_TRUE(json_reader::parse(in_text).has_value());
}

TEST(JsonReader, DeeperNestingIsRefusedWithWhereItIs) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {nested(json_reader::kMaxDepth + 1), "recursion limit exceeded at line 1, column 129"},
      {std::string(100000, '['), "recursion limit exceeded at line 1, column 129"},
      {"{\"a\":\n" + nested(200, "{\"b\":", "}", "1") + "}", "recursion limit exceeded at line 2, column 636"},
      {"[\"]\"," + nested(200) + "]", "recursion limit exceeded at line 1, column 133"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(json_reader::parse(c.text), Result<nlohmann::json>(fail(c.error)));
    EXPECT_EQ(json_reader::parse_ordered(c.text), Result<nlohmann::ordered_json>(fail(c.error)));
  }
}

TEST(JsonReader, SyntaxErrorsFullOrByPositionOnly) {
  const std::string secret = "{\n  \"mnemonic\": \"abandon ability\x01 able\"\n}";
  const auto full = json_reader::parse(secret);
  ASSERT_FALSE(full.has_value());
  EXPECT_NE(full.error().text().find("syntax error"), std::string::npos) << full.error().text();
  const auto quiet = json_reader::parse(secret, json_reader::Errors::PositionOnly);
  // Comparing the whole message, not a part of it, shows that no word of the input slips in.
  EXPECT_EQ(quiet, Result<nlohmann::json>(fail("syntax error at line 2, column 31")));
  EXPECT_EQ(json_reader::parse("", json_reader::Errors::PositionOnly),
            Result<nlohmann::json>(fail("syntax error at line 1, column 1")));
  EXPECT_EQ(json_reader::parse("[1] x", json_reader::Errors::PositionOnly),
            Result<nlohmann::json>(fail("syntax error at line 1, column 5")));
  EXPECT_EQ(json_reader::parse("\xff", json_reader::Errors::PositionOnly),
            Result<nlohmann::json>(fail("syntax error at line 1, column 1")));
}

// A 12-byte string is still quoted, while one of 20 bytes is reduced to its length. The same rule
// reaches invalid_type and invalid_value, whose messages carry that description.
TEST(JsonReader, LongStringsAreNeverQuoted) {
  EXPECT_EQ(json_reader::describe(nlohmann::json("get_version")), "string \"get_version\"");
  EXPECT_EQ(json_reader::describe(nlohmann::json("123456789012")), "string \"123456789012\"");
  const std::string seed(64, 'a');
  EXPECT_EQ(json_reader::describe(nlohmann::json(seed)), "string of 64 bytes");
  EXPECT_EQ(json_reader::invalid_type(nlohmann::ordered_json(seed), "struct WalletKeys"),
            "invalid type: string of 64 bytes, expected struct WalletKeys");
  EXPECT_EQ(json_reader::invalid_value(nlohmann::json("abandon ability able"), "u64"),
            "invalid value: string of 20 bytes, expected u64");
}

}  // namespace
}  // namespace vorl
