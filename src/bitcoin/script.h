// Building Bitcoin scripts: opcodes, minimal data pushes and minimal script numbers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vorl::bitcoin {

// The opcodes the wallet writes.
enum Opcode : std::uint8_t {
  OP_0 = 0x00,
  OP_PUSHDATA1 = 0x4c,
  OP_PUSHDATA2 = 0x4d,
  OP_PUSHDATA4 = 0x4e,
  OP_1NEGATE = 0x4f,
  OP_1 = 0x51,
  OP_16 = 0x60,
  OP_IF = 0x63,
  OP_ELSE = 0x67,
  OP_ENDIF = 0x68,
  OP_DROP = 0x75,
  OP_DUP = 0x76,
  OP_EQUAL = 0x87,
  OP_EQUALVERIFY = 0x88,
  OP_SHA256 = 0xa8,
  OP_HASH160 = 0xa9,
  OP_CHECKSIG = 0xac,
  OP_CHECKSEQUENCEVERIFY = 0xb2,
};

// Appends to a script. Not synchronised; a value type.
class ScriptBuilder {
 public:
  ScriptBuilder& op(Opcode code);
  // The shortest push of `data`: a length byte up to 75 bytes, then OP_PUSHDATA1/2/4. (Data
  // pushes are always written as data, never folded into OP_n: the hash and key pushes of the
  // wallet's scripts keep their fixed form.)
  ScriptBuilder& push(std::span<const std::uint8_t> data);
  // A number as Bitcoin's script interpreter reads it: 0 as OP_0, -1 and 1..16 as OP_1NEGATE and
  // OP_1..OP_16, otherwise a push of the minimal little-endian sign-magnitude bytes.
  ScriptBuilder& number(std::int64_t value);

  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  [[nodiscard]] std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The minimal script-number bytes of `value` (empty for 0).
[[nodiscard]] std::vector<std::uint8_t> script_number(std::int64_t value);

// The P2PKH-form script code BIP-143 signs for a P2WPKH input: OP_DUP OP_HASH160 <20 bytes>
// OP_EQUALVERIFY OP_CHECKSIG.
[[nodiscard]] std::vector<std::uint8_t> p2wpkh_script_code(std::span<const std::uint8_t, 20> key_hash);

}  // namespace vorl::bitcoin
