/*
 * Converts between bytes and Base58Check text by treating the data as one large number and
 * changing its base digit by digit. The last four bytes are a checksum, the start of the payload's
 * double SHA-256, added when encoding, compared and removed when decoding. Leading zero bytes
 * would vanish from a number, so they are counted apart and stand as leading '1' characters, one
 * for one.
 */
#include "bitcoin/base58.h"

#include <algorithm>

#include "crypto/sha2.h"
#include "crypto/wipe.h"

namespace vorl::bitcoin {
namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

int digit_of(char c) {
  // The search stops at 58 to leave out the array's terminating zero, so a NUL in the text is no
  // digit.
  const char* p = std::find(kAlphabet, kAlphabet + 58, c);
  return p == kAlphabet + 58 ? -1 : static_cast<int>(p - kAlphabet);
}

}  // namespace

std::string base58check_encode(std::span<const std::uint8_t> payload) {
  // Extended private keys pass through here: the working copies are wiped.
  std::vector<std::uint8_t> data(payload.begin(), payload.end());
  const crypto::Hash256 check = crypto::sha256d(payload);
  data.insert(data.end(), check.begin(), check.begin() + 4);

  std::size_t zeros = 0;
  while (zeros < data.size() && data[zeros] == 0) ++zeros;
  // Base-58 digits, least significant first (log(256)/log(58) < 1.37).
  std::vector<std::uint8_t> digits;
  // With this upper bound reserved, `digits` never reallocates, which would leave an unwiped copy
  // in freed memory.
  digits.reserve(data.size() * 137 / 100 + 1);
  for (std::size_t i = zeros; i < data.size(); ++i) {
    unsigned carry = data[i];
    // Multiplies the number so far by 256 and adds the new byte. For the bytes 01 00, the digits
    // are first 1, then 256 = 4 * 58 + 24, held as 24, 4 and written "5R".
    for (auto& d : digits) {
      carry += static_cast<unsigned>(d) << 8;
      d = static_cast<std::uint8_t>(carry % 58);
      carry /= 58;
    }
    while (carry > 0) {
      digits.push_back(static_cast<std::uint8_t>(carry % 58));
      carry /= 58;
    }
  }
  std::string text(zeros, '1');
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) text += kAlphabet[*it];
  crypto::secure_wipe(data);
  crypto::secure_wipe(digits);
  return text;
}

std::optional<std::vector<std::uint8_t>> base58check_decode(std::string_view text) {
  std::size_t zeros = 0;
  while (zeros < text.size() && text[zeros] == '1') ++zeros;
  // Bytes, least significant first.
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = zeros; i < text.size(); ++i) {
    const int d = digit_of(text[i]);
    if (d < 0) return std::nullopt;
    unsigned carry = static_cast<unsigned>(d);
    // The reverse step, times 58 plus the new digit: "5R" gives 4, then 4 * 58 + 24 = 256, held as
    // 00, 01.
    for (auto& b : bytes) {
      carry += static_cast<unsigned>(b) * 58;
      b = static_cast<std::uint8_t>(carry & 0xff);
      carry >>= 8;
    }
    while (carry > 0) {
      bytes.push_back(static_cast<std::uint8_t>(carry & 0xff));
      carry >>= 8;
    }
  }
  std::vector<std::uint8_t> data(zeros, 0);
  data.insert(data.end(), bytes.rbegin(), bytes.rend());
  crypto::secure_wipe(bytes);
  // Too short to hold a checksum; the subtraction below would wrap around.
  if (data.size() < 4) return std::nullopt;
  const std::span<const std::uint8_t> payload(data.data(), data.size() - 4);
  const crypto::Hash256 check = crypto::sha256d(payload);
  if (!std::equal(check.begin(), check.begin() + 4, data.end() - 4)) return std::nullopt;
  data.resize(data.size() - 4);
  return data;
}

}  // namespace vorl::bitcoin
