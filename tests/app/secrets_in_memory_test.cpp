// The seed and the phrase do not outlive a call in this process's memory: after a vault is
// written and unlocked the way the page does it (a call text, parsed, dispatched, answered),
// every readable and writable private mapping of the process (heap, stacks, anonymous memory)
// is read through /proc/self/mem and searched for them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/registry.h"
#include "base/json_reader.h"
#include "base/runtime.h"
#include "bitcoin/bip39.h"
#include "crypto/hmac.h"
#include "crypto/random.h"
#include "crypto/wipe.h"
#include "support/temp_home.h"

namespace vorl::app {
namespace {

// The test keeps what it looks for only masked, so that its own copy is never a hit.
constexpr std::uint8_t kMask = 0x5c;
// A hit is any run of this many bytes of a secret: every copy of 2 × kSlice - 1 bytes or more
// holds one whole slice, wherever it starts.
constexpr std::size_t kSlice = 16;
// Mappings larger than this are the sanitizer's reserved shadow, not memory the program wrote.
constexpr std::uint64_t kLargestScanned = 1ull << 30;

struct Needle {
  std::string what;
  std::vector<std::uint8_t> masked;  // kSlice bytes
};

void add_slices(std::vector<Needle>& needles, const std::string& what, const std::uint8_t* p, std::size_t n) {
  for (std::size_t at = 0; at + kSlice <= n; at += kSlice) {
    Needle needle{what + " bytes " + std::to_string(at) + "..", std::vector<std::uint8_t>(kSlice)};
    for (std::size_t i = 0; i < kSlice; ++i) needle.masked[i] = p[at + i] ^ kMask;
    needles.push_back(std::move(needle));
  }
}

bool matches(const std::uint8_t* p, const std::vector<std::uint8_t>& masked) {
  for (std::size_t i = 0; i < masked.size(); ++i)
    if ((p[i] ^ kMask) != masked[i]) return false;
  return true;
}

// Where each needle was found: "what in [heap] at +0x1234".
std::vector<std::string> scan_memory(const std::vector<Needle>& needles) {
  std::vector<std::string> hits;
  std::ifstream maps("/proc/self/maps");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::vector<std::string> names;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream in(line);
    std::string span, perms, offset, dev, inode, name;
    in >> span >> perms >> offset >> dev >> inode;
    std::getline(in >> std::ws, name);
    if (perms.size() < 4 || perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p') continue;
    if (name == "[vvar]" || name == "[vsyscall]") continue;
    const auto dash = span.find('-');
    const std::uint64_t start = std::stoull(span.substr(0, dash), nullptr, 16);
    const std::uint64_t end = std::stoull(span.substr(dash + 1), nullptr, 16);
    if (end - start > kLargestScanned) continue;
    ranges.emplace_back(start, end);
    names.push_back(name.empty() ? "anonymous" : name);
  }
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(mem, 0);
  if (mem < 0) return hits;
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<std::uint8_t> buf(kChunk + kSlice);
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    const auto [start, end] = ranges[r];
    std::size_t carried = 0;  // the last kSlice - 1 bytes of the previous chunk
    for (std::uint64_t at = start; at < end; at += kChunk) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
      const ssize_t got = ::pread(mem, buf.data() + carried, want, static_cast<off_t>(at));
      if (got <= 0) {
        carried = 0;
        continue;
      }
      const std::size_t n = carried + static_cast<std::size_t>(got);
      for (const auto& needle : needles) {
        const std::uint8_t first = needle.masked[0] ^ kMask;
        for (std::size_t i = 0; i + kSlice <= n; ++i) {
          const void* f = std::memchr(buf.data() + i, first, n - kSlice + 1 - i);
          if (f == nullptr) break;
          i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(f) - buf.data());
          if (matches(buf.data() + i, needle.masked)) {
            std::ostringstream where;
            where << needle.what << " in " << names[r] << " at +0x" << std::hex << (at - carried + i - start);
            hits.push_back(where.str());
          }
        }
      }
      carried = std::min<std::size_t>(kSlice - 1, n);
      std::memmove(buf.data(), buf.data() + n - carried, carried);
    }
  }
  crypto::secure_wipe(buf);
  ::close(mem);
  return hits;
}

// Replaces every byte of `s` and gives its storage back.
void drop(std::string& s) {
  crypto::secure_wipe(s);
  std::string().swap(s);
}

std::string hex_of(const std::uint8_t* p, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 15];
  }
  return out;
}

// What the page's bridge does with a call text: parse, dispatch, turn the answer into the reply
// text. The text is wiped once parsed; the reply goes to `reply` (the page), which wipes it.
std::string call_like_the_page(std::string& text) {
  auto parsed = json_reader::parse(text, json_reader::Errors::PositionOnly);
  drop(text);
  EXPECT_TRUE(parsed.has_value());
  if (!parsed) return {};
  std::promise<std::string> done;
  auto answer = done.get_future();
  {
    const nlohmann::json msg = std::move(*parsed);
    dispatch(msg.at("cmd").get_ref<const std::string&>(), msg.at("args"),
             [&done](Result<Json> result) { done.set_value(reply_text(result)); });
  }
  return answer.get();
}

TEST(SecretsInMemory, NoSeedOrPhraseAfterUnlockAndACommand) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer keeps its own heap: freed blocks wait in its quarantine unwiped";
#endif
  test::TempHome home;
  start_runtime();
  std::vector<Needle> needles;
  {
    crypto::SecureBytes seed(64);
    crypto::random_bytes({seed.data(), seed.size()});
    std::string seed_hex = hex_of(seed.data(), seed.size());
    crypto::SecureBytes words(24 * 6);
    crypto::random_bytes({words.data(), words.size()});
    std::string phrase;
    for (std::size_t w = 0; w < 24; ++w) {
      if (w) phrase += ' ';
      for (std::size_t c = 0; c < 6; ++c) phrase += static_cast<char>('a' + words[w * 6 + c] % 26);
    }
    add_slices(needles, "seed", seed.data(), seed.size());
    add_slices(needles, "seed hex", reinterpret_cast<const std::uint8_t*>(seed_hex.data()), seed_hex.size());
    add_slices(needles, "phrase", reinterpret_cast<const std::uint8_t*>(phrase.data()), phrase.size());

    // Control: a copy left in memory is found.
    ASSERT_FALSE(scan_memory(needles).empty());

    std::string record =
        R"({\"mnemonic\":\")" + phrase +
        R"(\",\"btc_address\":\"tb1q\",\"btc_pubkey_hex\":\"02\",)"
        R"(\"vorl_address\":\"ab\",\"master_seed_hex\":\")" +
        seed_hex + R"(\",\"kyber_secret_hex\":\"cd\",\"dilithium_public_hex\":\"ef\",\"dilithium_secret_hex\":\"01\"})";
    drop(seed_hex);
    drop(phrase);
    std::string call = R"({"cmd":"encrypt_vault","args":{"password":"pw","keysJsonString":")" + record + "\"}}";
    drop(record);
    std::string written = call_like_the_page(call);
    EXPECT_EQ(written, R"({"ok":null})");
  }

  std::string unlock = R"({"cmd":"unlock_vault","args":{"password":"pw"}})";
  std::string record = call_like_the_page(unlock);
  // The answer holds the record, as the page needs it; the page's copy is its own.
  std::size_t found = 0;
  for (const auto& n : needles)
    for (std::size_t i = 0; i + kSlice <= record.size(); ++i)
      if (matches(reinterpret_cast<const std::uint8_t*>(record.data()) + i, n.masked)) ++found;
  EXPECT_GT(found, 0u);
  drop(record);
  // The answer arrives while the task's thread is still in its handler; the other runtime
  // threads may be idle with the task's parts below them.
  wait_for_stack_wipes();
  const auto hits = scan_memory(needles);
  EXPECT_TRUE(hits.empty()) << hits.size() << " hits, first: " << (hits.empty() ? "" : hits.front());
}

// The seeds of the two post-quantum key pairs (the HMAC outputs drawn from the BIP-39 seed) are
// never in the record, so nothing but the derivation ever holds them: after a restore and the
// old-vault check they are nowhere in memory.
TEST(SecretsInMemory, NoPostQuantumKeySeedAfterARestoreAndTheCheck) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer keeps its own heap: freed blocks wait in its quarantine unwiped";
#endif
  test::TempHome home;
  start_runtime();
  std::vector<Needle> needles;
  std::string call;
  {
    crypto::SecureBytes entropy(32);
    crypto::random_bytes({entropy.data(), entropy.size()});
    auto mnemonic = bitcoin::mnemonic_from_entropy({entropy.data(), entropy.size()});
    ASSERT_TRUE(mnemonic);
    auto seed = bitcoin::mnemonic_to_seed(mnemonic->phrase);
    ASSERT_TRUE(seed);
    const auto ascii = [](const char* t) {
      return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(t), std::strlen(t));
    };
    auto dz = crypto::hmac_sha512(ascii("Vorlcoin ML-KEM-768 v1"), {seed->data(), seed->size()});
    auto xi = crypto::hmac_sha512(ascii("Vorlcoin Dilithium3 v1"), {seed->data(), seed->size()});
    add_slices(needles, "ML-KEM d || z", dz.data(), dz.size());
    add_slices(needles, "Dilithium3 xi", xi.data(), 32);
    crypto::secure_wipe(dz.data(), dz.size());
    crypto::secure_wipe(xi.data(), xi.size());
    call = R"({"cmd":"generate_pro_wallet","args":{"phraseOption":")" + mnemonic->phrase + "\"}}";
  }
  std::string record = call_like_the_page(call);
  ASSERT_TRUE(record.starts_with(R"({"ok":{)")) << record.substr(0, 40);
  std::string check = R"({"cmd":"phrase_restores_keys","args":{"keys":)" + record.substr(6, record.size() - 7) + "}}";
  drop(record);
  std::string restores = call_like_the_page(check);
  EXPECT_EQ(restores, R"({"ok":true})");
  wait_for_stack_wipes();
  const auto hits = scan_memory(needles);
  EXPECT_TRUE(hits.empty()) << hits.size() << " hits, first: " << (hits.empty() ? "" : hits.front());
}

}  // namespace
}  // namespace vorl::app
