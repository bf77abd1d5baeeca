/*
 * Encodes and decodes segwit addresses as a prefix, the separator '1', a version character, the
 * program in 5-bit groups and six checksum characters. Both directions run polymod over the
 * expanded prefix followed by the data, and choose the final constant by witness version, so a
 * text with the other encoding's checksum is refused. They also share convert_bits for regrouping
 * and program_allowed for the length rules, which keeps what can be written and what can be read
 * the same.
 */
#include "bitcoin/bech32.h"

namespace vorl::bitcoin {
namespace {

constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::uint32_t kBech32Const = 1;
constexpr std::uint32_t kBech32mConst = 0x2bc830a3;

// Computes the 30-bit BCH checksum state. The five bits about to be shifted out select which
// generator constants are mixed back in.
std::uint32_t polymod(const std::vector<std::uint8_t>& values) {
  static constexpr std::uint32_t kGen[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  std::uint32_t chk = 1;
  for (const std::uint8_t v : values) {
    const std::uint32_t top = chk >> 25;
    chk = ((chk & 0x1ffffff) << 5) ^ v;
    for (int i = 0; i < 5; ++i) {
      if ((top >> i) & 1) chk ^= kGen[i];
    }
  }
  return chk;
}

// Puts the high three bits of each character first, then a zero, then the low five bits, so that
// the prefix is covered by the checksum. "tb" becomes 3, 3, 0, 20, 2.
std::vector<std::uint8_t> hrp_expand(std::string_view hrp) {
  std::vector<std::uint8_t> out;
  for (const char c : hrp) out.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(c) >> 5));
  out.push_back(0);
  for (const char c : hrp) out.push_back(static_cast<std::uint8_t>(c & 31));
  return out;
}

// Regroups bits; `pad` adds zero bits at the end (encoding), otherwise leftover bits must be
// fewer than `from` and zero (decoding).
std::optional<std::vector<std::uint8_t>> convert_bits(std::span<const std::uint8_t> in, int from, int to, bool pad) {
  std::uint32_t acc = 0;
  int bits = 0;
  const std::uint32_t maxv = (1u << to) - 1;
  std::vector<std::uint8_t> out;
  for (const std::uint8_t v : in) {
    if ((v >> from) != 0) return std::nullopt;
    // Old bits that overflow the top of acc do no harm, because only the lowest `bits` bits are
    // still to be output.
    acc = (acc << from) | v;
    bits += from;
    while (bits >= to) {
      bits -= to;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & maxv));
    }
  }
  if (pad) {
    // A 32-byte program has 256 bits: 51 full groups and one bit left, which is shifted up by four
    // to make the 52nd group. A 20-byte program fills 32 groups exactly.
    if (bits > 0) out.push_back(static_cast<std::uint8_t>((acc << (to - bits)) & maxv));
  } else if (bits >= from || ((acc << (to - bits)) & maxv) != 0) {
    return std::nullopt;
  }
  return out;
}

bool program_allowed(int version, std::size_t size) {
  if (version < 0 || version > 16) return false;
  if (size < 2 || size > 40) return false;
  return version != 0 || size == 20 || size == 32;
}

}  // namespace

std::optional<std::string> segwit_encode(std::string_view hrp, int version, std::span<const std::uint8_t> program) {
  if (!program_allowed(version, program.size())) return std::nullopt;
  auto data = convert_bits(program, 8, 5, true);
  if (!data) return std::nullopt;
  data->insert(data->begin(), static_cast<std::uint8_t>(version));
  std::vector<std::uint8_t> values = hrp_expand(hrp);
  values.insert(values.end(), data->begin(), data->end());
  // The six zero groups hold the place of the checksum while it is computed; the result then goes
  // out highest group first.
  values.insert(values.end(), 6, 0);
  const std::uint32_t mod = polymod(values) ^ (version == 0 ? kBech32Const : kBech32mConst);
  std::string out(hrp);
  out += '1';
  for (const std::uint8_t d : *data) out += kCharset[d];
  for (int i = 0; i < 6; ++i) out += kCharset[(mod >> (5 * (5 - i))) & 31];
  return out;
}

std::optional<WitnessProgram> segwit_decode(std::string_view hrp, std::string_view address) {
  if (address.size() > 90) return std::nullopt;
  bool lower = false, upper = false;
  std::string text;
  for (const char c : address) {
    // Where char is signed, bytes of 0x80 and above are negative and fail the first test;
    // otherwise they fail the second.
    if (c < 33 || c > 126) return std::nullopt;
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') upper = true;
    text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (lower && upper) return std::nullopt;
  // The last '1' is the separator, as the data alphabet has no '1' while a prefix may contain one.
  const std::size_t sep = text.rfind('1');
  if (sep == std::string::npos || sep == 0 || sep + 7 > text.size()) return std::nullopt;
  if (std::string_view(text).substr(0, sep) != hrp) return std::nullopt;

  std::vector<std::uint8_t> data;
  for (std::size_t i = sep + 1; i < text.size(); ++i) {
    const char* p = std::char_traits<char>::find(kCharset, 32, text[i]);
    if (p == nullptr) return std::nullopt;
    data.push_back(static_cast<std::uint8_t>(p - kCharset));
  }
  std::vector<std::uint8_t> values = hrp_expand(hrp);
  values.insert(values.end(), data.begin(), data.end());
  const std::uint32_t check = polymod(values);
  // One version group and six checksum groups are the minimum; without this test data[0] and the
  // subtraction of 7 below would be out of range.
  if (data.size() < 7) return std::nullopt;
  // This value can be as high as 31; program_allowed rejects those above 16 at the end.
  const int version = data[0];
  if (check != (version == 0 ? kBech32Const : kBech32mConst)) return std::nullopt;
  auto program = convert_bits(std::span(data).subspan(1, data.size() - 7), 5, 8, false);
  if (!program || !program_allowed(version, program->size())) return std::nullopt;
  return WitnessProgram{version, std::move(*program)};
}

}  // namespace vorl::bitcoin
