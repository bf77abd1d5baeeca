// vorl-call --batch: one call per line of standard input, one answer line each, all in one
// process that keeps its Tor client from one call to the next.
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/node_over_tor.h"
#include "fakes/run_program.h"
#include "support/temp_home.h"

namespace vorl {
namespace {

using nlohmann::json;

const std::string kTool = std::string(VORL_BUILD_DIR) + "/vorl-call";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(VorlCallBatch, OneAnswerLinePerCallInOneProcess) {
  test::TempHome home;
  test::NodeOverTor env;
  env.node.set("GET", "/info", fake::HttpReply::ok(R"({"blocks":42,"difficulty":1})"));
  const std::string input = std::string(R"({"cmd":"get_network_info"})") + "\n" + "\n" +  // blank: skipped, no answer
                            "pas du JSON\n" +  // malformed: an error answer
                            R"({"cmd":"get_version","args":{}})" + "\n" + R"({"cmd":"no_such_command"})" + "\n" +
                            R"({"cmd":"get_network_info"})";  // last line without "\n"
  const std::string in_file = (home.root() / "calls").string(), err_file = (home.root() / "err").string();
  std::ofstream(in_file) << input;
  auto run = test::run_program(test::shell_quote(kTool) + " " + env.vorl_call_options() + " --batch < " +
                               test::shell_quote(in_file) + " 2> " + test::shell_quote(err_file));
  std::ifstream err_in(err_file);
  const std::string err((std::istreambuf_iterator<char>(err_in)), std::istreambuf_iterator<char>());
  const auto answers = lines_of(run.out);
  ASSERT_EQ(answers.size(), 5u) << run.out << "\n--- stderr\n" << err;
  EXPECT_TRUE(json::parse(answers[0]).contains("ok")) << answers[0];
  EXPECT_EQ(answers[1], R"({"error":"a batch line is not JSON: syntax error at line 1, column 1"})");
  EXPECT_EQ(answers[2], R"({"ok":"2.1.7"})");
  EXPECT_EQ(answers[3], R"({"error":"command no_such_command not found"})");
  EXPECT_EQ(answers[4], answers[0]);
  EXPECT_EQ(run.status, 2);  // a malformed line
  // The diagnostics went to standard error, and Tor was set up once for both node calls.
  EXPECT_EQ(count(err, "🧅 [TOR] Initialisation"), 1u) << err;
  EXPECT_EQ(count(err, "🕵️ [TOR] Début de la mission vers /info"), 2u) << err;

  std::ofstream(in_file, std::ios::trunc) << R"({"cmd":"get_version"})" << "\n";
  EXPECT_EQ(
      test::run_program(test::shell_quote(kTool) + " --batch < " + test::shell_quote(in_file) + " 2>/dev/null").status,
      0);
  EXPECT_EQ(test::run_program(test::shell_quote(kTool) + " --batch get_version < /dev/null 2>/dev/null").status, 2);
}

}  // namespace
}  // namespace vorl
