/*
 * Recognises witness programs by their first two bytes and length, and derives an output's dust
 * limit from the bytes needed to create and later spend it.
 */
#include "bitcoin/policy.h"

namespace vorl::bitcoin {

bool is_witness_program(std::span<const std::uint8_t> s) {
  if (s.size() < 4 || s.size() > 42) return false;
  if (s[0] != 0x00 && (s[0] < 0x51 || s[0] > 0x60)) return false;
  return s[1] + 2u == s.size();
}

std::uint64_t dust_threshold(std::span<const std::uint8_t> script_pubkey) {
  const std::uint64_t output_size = 8 + 1 + script_pubkey.size();
  // For P2WPKH, 107 / 4 truncates to 26, so the spend is 67 bytes, the output 8 + 1 + 22 = 31, and
  // the limit (31 + 67) * 3 = 294.
  const std::uint64_t spend_size = is_witness_program(script_pubkey) ? 32 + 4 + 1 + 107 / 4 + 4 : 148;
  return (output_size + spend_size) * 3;
}

}  // namespace vorl::bitcoin
