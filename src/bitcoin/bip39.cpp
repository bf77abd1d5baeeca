/*
 * Converts between entropy and French recovery phrases, and stretches a phrase into a seed. Both
 * directions treat a phrase as one big-endian bit string, entropy first and checksum after, cut
 * into 11-bit word indices. Typed text is first normalised and split, then looked up word by word
 * and rebuilt with single spaces, so that one set of words has one spelling. That matters for the
 * last stage, which hashes the bytes of the phrase and not its entropy.
 */
#include "bitcoin/bip39.h"

#include <cstdlib>
#include <vector>

#include <utf8proc.h>

#include "base/check.h"
#include "bitcoin/bip39_wordlist.h"
#include "bitcoin/bitcoin_error.h"
#include "crypto/pbkdf2.h"
#include "crypto/sha2.h"

namespace vorl::bitcoin {
namespace {

// 2^11 = 2048, the size of the word list, so an 11-bit index cannot run past its end.
constexpr unsigned kBitsPerWord = 11;
constexpr unsigned kSeedIterations = 2048;

// Bit `i` (big-endian within each byte) of `bytes`.
bool bit_at(std::span<const std::uint8_t> bytes, std::size_t i) { return (bytes[i / 8] >> (7 - i % 8)) & 1; }

// NFKD form of `text`, or nullopt when it is not valid UTF-8. The library's buffer is wiped.
std::optional<std::string> nfkd(std::string_view text) {
  utf8proc_uint8_t* out = nullptr;
  // The length is passed explicitly, so a zero byte does not end the text. UTF8PROC_COMPAT with
  // DECOMPOSE makes the form NFKD: "é" becomes "e" followed by U+0301.
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                   &out, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT));
  // A negative result is an error code and not a length, so it must be caught before the casts to
  // size_t.
  if (n < 0) {
    std::free(out);
    return std::nullopt;
  }
  std::string result(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  crypto::secure_wipe(out, static_cast<std::size_t>(n));
  std::free(out);
  return result;
}

// The control characters 0x09 to 0x0d and 0x85 are listed by hand because Unicode puts them in
// category Cc, not in one of the separator categories tested below.
bool is_space(utf8proc_int32_t cp) {
  if (cp == ' ' || (cp >= 0x09 && cp <= 0x0d) || cp == 0x85) return true;
  const auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

// Splits NFKD text into words at runs of white space. nullopt when the text is not UTF-8.
std::optional<std::vector<std::string_view>> split_words(std::string_view text) {
  // The views point into `text`, which must outlive them. `start` is npos between words, so a run
  // of several spaces adds no empty word.
  std::vector<std::string_view> words;
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < text.size()) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                                                  static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    // An invalid sequence gives a negative length; stopping here also ensures that `pos` moves
    // forward on every pass.
    if (len <= 0) return std::nullopt;
    if (is_space(cp)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    pos += static_cast<std::size_t>(len);
  }
  // A word that runs to the end of the text has no space after it to close it.
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

}  // namespace

Result<Mnemonic> mnemonic_from_entropy(std::span<const std::uint8_t> entropy) {
  const std::size_t n = entropy.size();
  if (n < 16 || n > 32 || n % 4 != 0) return fail(BitcoinError::BadEntropy);
  const crypto::Hash256 check = crypto::sha256(entropy);
  crypto::SecureBytes bits(n + 1);
  for (std::size_t i = 0; i < n; ++i) bits[i] = entropy[i];
  bits[n] = check[0];  // at most 8 checksum bits are used
  // 16 bytes give (128 + 4) / 11 = 12 words and 32 bytes give (256 + 8) / 11 = 24; the division is
  // exact for each accepted length.
  const std::size_t words = (n * 8 + n / 4) / kBitsPerWord;
  const auto& list = french_words();
  Mnemonic m;
  m.entropy = crypto::SecureBytes(entropy.data(), entropy.size());
  for (std::size_t w = 0; w < words; ++w) {
    unsigned index = 0;
    // Gathers 11 bits, highest first. With 16 bytes of entropy the last word takes 7 entropy bits
    // and the top 4 bits of the checksum byte.
    for (unsigned b = 0; b < kBitsPerWord; ++b) index = (index << 1) | (bit_at(bits, w * kBitsPerWord + b) ? 1 : 0);
    if (w > 0) m.phrase += ' ';
    m.phrase += list[index];
  }
  return m;
}

Result<Mnemonic> parse_mnemonic(std::string_view text) {
  auto normal = nfkd(text);
  if (!normal) return fail(BitcoinError::BadPhrase);
  // Declared after `normal`, so it is destroyed first and wipes the text while the string still
  // exists. The words are views into that string.
  crypto::WipeOnExit wipe_normal(*normal);
  const auto words = split_words(*normal);
  if (!words) return fail(BitcoinError::BadPhrase);
  const std::size_t count = words->size();
  if (count < 12 || count > 24 || count % 3 != 0) return fail(BitcoinError::BadPhrase);

  const std::size_t total_bits = count * kBitsPerWord;
  // Each 3 words carry 33 bits, 32 of entropy and 1 of checksum: 12 words are 132 bits, 4 of them
  // checksum, which leaves 128 / 8 = 16 bytes.
  const std::size_t check_bits = total_bits / 33;
  const std::size_t entropy_bytes = (total_bits - check_bits) / 8;
  // Rounded up to whole bytes, 17 for 132 bits. The loop below only sets bits, so it relies on the
  // buffer starting at zero.
  crypto::SecureBytes bits((total_bits + 7) / 8);
  Mnemonic m;
  for (std::size_t w = 0; w < count; ++w) {
    const auto index = french_word_index((*words)[w]);
    if (!index) return fail(BitcoinError::BadPhrase);
    for (unsigned b = 0; b < kBitsPerWord; ++b) {
      if ((*index >> (kBitsPerWord - 1 - b)) & 1) {
        const std::size_t i = w * kBitsPerWord + b;
        bits[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
      }
    }
    if (w > 0) m.phrase += ' ';
    // Copies the normalised word, not the typed one, so the result is independent of the spacing
    // and the Unicode form of the input.
    m.phrase += (*words)[w];
  }
  m.entropy = crypto::SecureBytes(bits.data(), entropy_bytes);
  const crypto::Hash256 check = crypto::sha256(std::span<const std::uint8_t>(m.entropy.data(), m.entropy.size()));
  // The checksum bits follow the entropy directly, so bit `i` of the hash is compared with bit
  // entropy_bytes * 8 + i of the phrase.
  for (std::size_t i = 0; i < check_bits; ++i) {
    if (bit_at(bits, entropy_bytes * 8 + i) != bit_at(check, i)) return fail(BitcoinError::BadPhrase);
  }
  return m;
}

namespace {

// True when `phrase` is a phrase as parse_mnemonic and mnemonic_from_entropy return it.
bool is_returned_phrase(std::string_view phrase) {
  // Parsing alone is not enough: a phrase with two spaces between words parses, but differs from
  // the rebuilt one.
  const auto parsed = parse_mnemonic(phrase);
  return parsed && parsed->phrase == phrase;
}

}  // namespace

Result<crypto::SecureBytes> mnemonic_to_seed(std::string_view phrase, std::string_view passphrase) {
  VORL_ASSUME(is_returned_phrase(phrase));
  std::string salt = "mnemonic";
  // If the string has to grow here, the buffer it gives up held only the fixed prefix, not the
  // passphrase.
  salt += passphrase;
  crypto::WipeOnExit wipe_salt(salt);
  crypto::SecureBytes seed(64);
  const auto as_bytes = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  if (!crypto::pbkdf2_hmac_sha512(as_bytes(phrase), as_bytes(salt), kSeedIterations,
                                  std::span(seed.data(), seed.size()))) {
    return fail(BitcoinError::Pbkdf2Failed);
  }
  return seed;
}

}  // namespace vorl::bitcoin
