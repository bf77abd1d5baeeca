// The answer's body decoded while it arrives gives exactly what the whole-answer decoding
// gives, however the bytes are split.
#include "node/body_stream.h"

#include <gtest/gtest.h>

#include <random>

#include "base/utf8.h"
#include "node/dechunk.h"

namespace vorl::node {
namespace {

// The pieces are views into s, which must outlive them. A piece holds 0 to 9 bytes: an empty one
// leaves the position unchanged and the loop draws again.
std::vector<std::string_view> random_split(std::string_view s, std::mt19937& rng) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (at < s.size()) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, std::min<std::size_t>(s.size() - at, 9))(rng);
    pieces.push_back(s.substr(at, n));
    at += n;
  }
  return pieces;
}

// Size lines and data are drawn independently, so they often disagree: "5" before "ab" makes the
// chunk run on into the separator and whatever follows.
std::string chunked(std::mt19937& rng) {
  static const char* const kLines[] = {"5",   "+3", " 4 ", "0",  "1;x",      "A",  "ff",
                                       "\t2", "+",  "",    "-1", "00000003", "3\r"};
  static const char* const kData[] = {"hello", "ab", "\r\n", "caf\xC3\xA9", "\xC3", "x\r", "12345678901234567"};
  std::string s;
  const int parts = std::uniform_int_distribution<int>(0, 6)(rng);
  for (int i = 0; i < parts; ++i) {
    s += kLines[std::uniform_int_distribution<std::size_t>(0, std::size(kLines) - 1)(rng)];
    s += std::uniform_int_distribution<int>(0, 5)(rng) == 0 ? "\n" : "\r\n";
    s += kData[std::uniform_int_distribution<std::size_t>(0, std::size(kData) - 1)(rng)];
    const int sep = std::uniform_int_distribution<int>(0, 3)(rng);
    // Draws 2 and 3 both give CR LF, so half of the separators are well formed, a quarter are a
    // lone CR and a quarter are missing.
    s += sep == 0 ? "" : sep == 1 ? "\r" : "\r\n";
  }
  return s;
}

TEST(BodyStream, ChunkedDecodingAgreesWithTheWholeDecoding) {
  // The fixed seed repeats the same sequence, so a body that fails will fail again on the next
  // run.
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    const std::string body = chunked(rng);
    ChunkedDecoder d;
    std::string out;
    for (auto piece : random_split(body, rng)) d.feed(piece, [&](std::string_view b) { out.append(b); });
    ASSERT_EQ(out, dechunk(body)) << testing::PrintToString(body);
  }
}

TEST(BodyStream, Utf8RepairAgreesWithTheWholeRepair) {
  std::mt19937 rng(11);
  // Drawn at random, these bytes can form whole characters (C3 A9, E2 82 AC), surrogates (ED A0
  // 80), bytes that UTF-8 never uses (C0, F5) and sequences cut short.
  static const unsigned char kBytes[] = {'a',  ' ',  0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80,
                                         0xED, 0xA0, 0x80, 0xC0, 0xF5, 0xBF, 0xE0, 0x9F, 0xF4, 0x90, 0x8F};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int i = 0; i < n; ++i)
      text += static_cast<char>(kBytes[std::uniform_int_distribution<std::size_t>(0, std::size(kBytes) - 1)(rng)]);
    Utf8Repair r;
    std::string out;
    const auto take = [&](std::string_view t) {
      // Each piece handed out must be valid by itself, so a character split between two feeds
      // cannot be passed on in halves.
      EXPECT_TRUE(is_valid_utf8(t));
      out.append(t);
    };
    for (auto piece : random_split(text, rng)) r.feed(piece, take);
    // Only the end of the text settles whether a trailing incomplete sequence is broken, so the
    // comparison waits for finish.
    r.finish(take);
    ASSERT_EQ(out, utf8_lossy(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace vorl::node
