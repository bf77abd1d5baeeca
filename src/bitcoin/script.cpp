/*
 * Assembles scripts byte by byte in a ScriptBuilder, whose chained calls append to one buffer
 * until take() moves it out. Numbers outside the small opcode range are encoded by script_number
 * and then go through the same push as other data.
 */
#include "bitcoin/script.h"

#include <utility>

namespace vorl::bitcoin {

ScriptBuilder& ScriptBuilder::op(Opcode code) {
  bytes_.push_back(code);
  return *this;
}

ScriptBuilder& ScriptBuilder::push(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  // Below 0x4c the length byte is itself the opcode: 75 bytes start with 4b, while 76 bytes need
  // 4c 4c.
  if (n < OP_PUSHDATA1) {
    bytes_.push_back(static_cast<std::uint8_t>(n));
  } else if (n <= 0xff) {
    bytes_.push_back(OP_PUSHDATA1);
    bytes_.push_back(static_cast<std::uint8_t>(n));
  } else if (n <= 0xffff) {
    // The length is little-endian, so 256 bytes start with 4d 00 01.
    bytes_.push_back(OP_PUSHDATA2);
    bytes_.push_back(static_cast<std::uint8_t>(n));
    bytes_.push_back(static_cast<std::uint8_t>(n >> 8));
  } else {
    bytes_.push_back(OP_PUSHDATA4);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  }
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

ScriptBuilder& ScriptBuilder::number(std::int64_t value) {
  if (value == 0) return op(OP_0);
  if (value == -1) return op(OP_1NEGATE);
  if (value >= 1 && value <= 16) {
    // The small-number opcodes are consecutive: 16 becomes 0x51 + 15 = 0x60, which is OP_16.
    bytes_.push_back(static_cast<std::uint8_t>(OP_1 + value - 1));
    return *this;
  }
  return push(script_number(value));
}

std::vector<std::uint8_t> script_number(std::int64_t value) {
  std::vector<std::uint8_t> out;
  // Returning early for 0 also guarantees that out.back() below has a byte to look at.
  if (value == 0) return out;
  const bool negative = value < 0;
  // Magnitude as unsigned, so that INT64_MIN does not overflow.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  while (magnitude > 0) {
    out.push_back(static_cast<std::uint8_t>(magnitude & 0xff));
    magnitude >>= 8;
  }
  // The top bit of the last byte is the sign: add a byte when the magnitude uses it.
  if (out.back() & 0x80) {
    // 128 becomes 80 00 and -128 becomes 80 80; without the extra byte, 80 alone would read as
    // negative zero.
    out.push_back(negative ? 0x80 : 0x00);
  } else if (negative) {
    // The sign fits in the free top bit, so -5 is the single byte 85.
    out.back() |= 0x80;
  }
  return out;
}

std::vector<std::uint8_t> p2wpkh_script_code(std::span<const std::uint8_t, 20> key_hash) {
  ScriptBuilder b;
  b.op(OP_DUP).op(OP_HASH160).push(key_hash).op(OP_EQUALVERIFY).op(OP_CHECKSIG);
  return b.take();
}

}  // namespace vorl::bitcoin
