// vorl-call's arguments read from standard input ("-"), where no other local user can read them
// (a command line is world-readable in /proc).
#include <fstream>

#include <gtest/gtest.h>

#include "fakes/run_program.h"
#include "support/temp_home.h"
#include "support/vectors.h"

namespace vorl {
namespace {

using nlohmann::json;

const std::string kTool = std::string(VORL_BUILD_DIR) + "/vorl-call";

// `input` piped into `vorl-call ARGV` (through `cat`, so that standard input is a pipe as in
// `... | vorl-call`), standard error kept with standard output.
test::ProgramRun run_with_stdin(const std::string& input, const std::string& argv) {
  test::TempHome home;
  const std::string file = (home.root() / "args.json").string();
  {
    std::ofstream out(file, std::ios::binary);
    out << input;
  }
  return test::run_program("cat " + test::shell_quote(file) + " | " + test::shell_quote(kTool) + " " + argv + " 2>&1");
}

json htlc_args() {
  const auto file = test::load_vector_file("htlc.json");
  const auto& c = file["cases"][0];
  return {{"buyerPubkeyHex", c["buyer_pubkey"]},
          {"sellerPubkeyHex", c["seller_pubkey"]},
          {"secretHex", c["secret_hex"]},
          {"locktime", c["locktime"]}};
}

TEST(VorlCallStdin, ArgumentsReadFromStandardInputAsFromTheCommandLine) {
  const auto file = test::load_vector_file("htlc.json");
  const std::string expected = json{{"ok", file["cases"][0]["address"]}}.dump();
  auto piped = run_with_stdin(htlc_args().dump(), "create_btc_htlc -");
  EXPECT_EQ(piped.status, 0) << piped.out;
  EXPECT_EQ(piped.last_line(), expected) << piped.out;
  // The same arguments on the command line give the same answer.
  auto inline_run = test::run_program(test::shell_quote(kTool) + " create_btc_htlc " +
                                      test::shell_quote(htlc_args().dump()) + " 2>&1");
  EXPECT_EQ(inline_run.last_line(), expected) << inline_run.out;
}

TEST(VorlCallStdin, LargeInputReadWhole) {
  // More than one pipe buffer (64 KiB) and many reads: the padding is JSON white space.
  std::string text = std::string(200000, ' ') + htlc_args().dump() + std::string(70000, '\n');
  auto run = run_with_stdin(text, "create_btc_htlc -");
  EXPECT_EQ(run.status, 0) << run.out.substr(0, 400);
}

struct StdinRefusal {
  const char* name;
  std::string input;
  std::string argv;
  std::string expected_start;  // of the first line
};

TEST(VorlCallStdin, RefusalsAreUsageErrorsThatQuoteNoSecret) {
  const std::string secret = "cheval-banane-secret-9f3a";
  std::vector<StdinRefusal> cases{
      {"empty input", "", "create_btc_htlc -", "vorl-call: JSON-ARGS is not JSON: syntax error at line 1, column 1"},
      {"not JSON, with a secret", "{\"secretHex\":\"" + secret + "\"", "create_btc_htlc -",
       "vorl-call: JSON-ARGS is not JSON: syntax error at line 1, column "},
      {"dash then more", htlc_args().dump(), "create_btc_htlc - extra", "vorl-call: too many arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_with_stdin(c.input, c.argv);
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_TRUE(run.out.starts_with(c.expected_start)) << run.out;
    EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
  }
}

TEST(VorlCallStdin, UsageNamesTheStandardInputForm) {
  auto run = test::run_program(test::shell_quote(kTool) + " 2>&1");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.out.find("COMMAND [JSON-ARGS | -]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("standard input"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vorl
