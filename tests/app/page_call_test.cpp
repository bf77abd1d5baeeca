// What reaches the registry from the page: the call's JSON text, and only from the app's origin.
#include <gtest/gtest.h>

#ifdef VORL_HAVE_SHELL_CORE
#include "app/app_origin.h"
#include "app/page_call.h"
#include "base/json_reader.h"
#include "support/error_text.h"

namespace vorl::app {
namespace {

// Checks the two gates between the page and the registry: parse_page_call, which turns a call text
// into a command and its arguments or an error, and the URI tests, which decide whether an address
// belongs to the app or goes to the browser. Both are tested directly, without dispatching a
// command or opening a page.
TEST(PageCall, ReadsCommandAndArguments) {
  auto call = parse_page_call(R"({"cmd":"get_history","args":{"keys":{"a":1}},"extra":true})");
  ASSERT_TRUE(call.has_value()) << call.error();
  EXPECT_EQ(call->cmd, "get_history");
  EXPECT_EQ(call->args, (nlohmann::json{{"keys", {{"a", 1}}}}));

  // Absent arguments become an empty object rather than null, so a command without any gets the
  // same shape as the others.
  auto bare = parse_page_call(R"({"cmd":"get_version"})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->args, nlohmann::json::object());
}

TEST(PageCall, MalformedTextsAreErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A null error means that only the common prefix is checked, leaving the parser's own wording
  // free.
  const Case cases[] = {
      {"", nullptr},
      {"{", nullptr},
      {"\xff\xfe", nullptr},
      {"[1,2]", "❌ Requête IPC invalide : invalid type: sequence, expected a map"},
      {"\"get_version\"", "❌ Requête IPC invalide : invalid type: string \"get_version\", expected a map"},
      {R"({"args":{}})", "❌ Requête IPC invalide : missing field `cmd`"},
      {R"({"cmd":7})", "❌ Requête IPC invalide : invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    auto r = parse_page_call(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    if (c.error != nullptr) EXPECT_EQ(r.error(), c.error);
    else EXPECT_TRUE(r.error().text().starts_with("❌ Requête IPC invalide : ")) << r.error().text();
  }
  // Deep nesting is an error, never a crash: the registry copies and writes arguments
  // recursively, so nothing nested beyond the reader's bound gets that far.
  std::string deep(100000, '[');
  // The first 128 brackets are accepted and the 129th is refused, so reading stops there however
  // long the text is.
  auto too_deep = parse_page_call(deep);
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error(), "❌ Requête IPC invalide : recursion limit exceeded at line 1, column 129");
  // Here the brackets are balanced, so depth is the only thing wrong with the text.
  std::string nested = R"({"cmd":"x","args":)" + std::string(20000, '[') + std::string(20000, ']') + "}";
  EXPECT_FALSE(parse_page_call(nested).has_value());
  const int room = json_reader::kMaxDepth - 1;  // the call's own object is one level
  std::string deepest = R"({"cmd":"x","args":)" + std::string(room, '[') + std::string(room, ']') + "}";
  EXPECT_TRUE(parse_page_call(deepest).has_value());
  // A syntax error inside a secret does not quote it.
  auto broken = parse_page_call("{\"cmd\":\"unlock_vault\",\"args\":{\"password\":\"hunter2\x01\"}}");
  // The raw byte 01 is not allowed inside a JSON string. It is the 50th character, right after the
  // password's seven letters in columns 43 to 49, and the error gives that position only.
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), "❌ Requête IPC invalide : syntax error at line 1, column 50");
}

TEST(AppOrigin, OnlyTheAppsOwnPagesAreTrusted) {
  struct Case {
    const char* uri;
    const char* path;  // nullptr: foreign
  };
  const Case cases[] = {
      {"vorl://app/index.html", "/index.html"},
      {"vorl://app/", "/"},
      {"vorl://app", "/"},
      {"vorl://app/index.html?x=1#top", "/index.html"},
      {"vorl://app/assets/index.js", "/assets/index.js"},
      {"vorl://app.evil.example/index.html", nullptr},
      {"vorl://app:8080/index.html", nullptr},
      {"vorl://app@evil/index.html", nullptr},
      {"vorl://other/index.html", nullptr},
      {"https://app/index.html", nullptr},
      {"https://evil.example/vorl://app/", nullptr},
      {"file:///index.html", nullptr},
      {"about:blank", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto p = app_path(c.uri);
    EXPECT_EQ(is_app_uri(c.uri), c.path != nullptr) << c.uri;
    if (c.path != nullptr) {
      ASSERT_TRUE(p.has_value()) << c.uri;
      EXPECT_EQ(*p, c.path) << c.uri;
    }
  }
}

TEST(AppOrigin, WebLinksGoToTheBrowser) {
  EXPECT_TRUE(is_web_uri("https://example.org/x"));
  // The scheme is compared without regard to case.
  EXPECT_TRUE(is_web_uri("HTTP://example.org"));
  EXPECT_FALSE(is_web_uri("vorl://app/index.html"));
  EXPECT_FALSE(is_web_uri("file:///etc/passwd"));
  EXPECT_FALSE(is_web_uri("javascript:alert(1)"));
  // The whole scheme has to match, so a longer one that merely begins with http is refused.
  EXPECT_FALSE(is_web_uri("httpx://a"));
}

}  // namespace
}  // namespace vorl::app
#endif
