/*
 * Decides whether one transaction input may spend a version 0 segwit output. The entry point tells
 * the two output forms apart by length and prefix, ties the witness to the hash in the output,
 * then either checks one signature directly or hands the witness script and its remaining items to
 * the interpreter. Both paths share the same signature check, which commits to the amount and to a
 * script code. The interpreter works on a stack owned by the caller and stops at the first
 * failure.
 */
#include "fakes/witness_check.h"

#include <algorithm>

#include "bitcoin/keys.h"
#include "bitcoin/script.h"
#include "bitcoin/sighash.h"
#include "crypto/ripemd160.h"
#include "crypto/sha2.h"

namespace vorl::fake {
namespace {

using namespace vorl::bitcoin;
using Bytes = std::vector<std::uint8_t>;

// The first non-zero byte settles the answer: {0x00, 0x80} is false because 0x80 is the last byte,
// while {0x80, 0x00} is true.
bool truthy(const Bytes& v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != 0) return !(i == v.size() - 1 && v[i] == 0x80);  // negative zero is false
  }
  return false;
}

// A signature (DER + hash type byte) by `pubkey` over the BIP-143 hash of the input.
bool check_signature(const Bytes& sig, const Bytes& pubkey, const Transaction& tx, std::size_t index,
                     std::span<const std::uint8_t> script_code, std::uint64_t amount) {
  if (sig.empty()) return false;
  auto key = parse_public_key(pubkey);
  if (!key) return false;
  // The last byte is the hash type and feeds the digest, so it is left out of the DER bytes
  // verified below.
  const std::uint32_t hash_type = sig.back();
  auto digest = bip143_sighash(tx, index, script_code, amount, hash_type);
  if (!digest) return false;
  return verify_der(*key, *digest, std::span(sig.data(), sig.size() - 1));
}

// Reads a minimally encoded script number of up to 5 bytes (as CSV and CLTV take it).
bool script_num(const Bytes& v, std::int64_t& out) {
  if (v.size() > 5) return false;
  if (v.empty()) {
    out = 0;
    return true;
  }
  // A last byte holding no value bits is allowed only when the byte before needs its top bit kept
  // clear of the sign: {0xff, 0x00} is 255, but {0x05, 0x00} and {0x80} are refused.
  if ((v.back() & 0x7f) == 0 && (v.size() == 1 || (v[v.size() - 2] & 0x80) == 0)) return false;  // not minimal
  std::int64_t r = 0;
  for (std::size_t i = 0; i < v.size(); ++i) r |= static_cast<std::int64_t>(v[i]) << (8 * i);
  // The top bit of the last byte is the sign, so it is cleared before negating: {0x81} gives 1,
  // then -1.
  if (v.back() & 0x80) r = -(r & ~(std::int64_t{0x80} << (8 * (v.size() - 1))));
  out = r;
  return true;
}

// BIP-112: the input's own relative lock must be at least the one the script asks for, of the
// same kind (blocks or time), on a version-2 transaction whose input has not disabled it.
Status check_sequence(std::uint32_t required, const Transaction& tx, std::size_t index) {
  if (required & kSequenceLockDisable) return {};  // the script asks for nothing
  const std::uint32_t sequence = tx.inputs.at(index).sequence;
  constexpr std::uint32_t kMask = kSequenceLockTypeTime | kSequenceLockMask;
  // Comparing the kinds first means the masked comparison really weighs the low 16 bits: a script
  // asking for 144 blocks accepts a sequence of 144 and refuses 143.
  if (tx.version < 2 || (sequence & kSequenceLockDisable) != 0 ||
      (required & kSequenceLockTypeTime) != (sequence & kSequenceLockTypeTime) ||
      (sequence & kMask) < (required & kMask)) {
    return fail("Locktime requirement not satisfied");
  }
  return {};
}

Status run_script(std::span<const std::uint8_t> script, std::vector<Bytes>& stack, const Transaction& tx,
                  std::size_t index, std::uint64_t amount) {
  std::vector<bool> exec;  // one entry per open OP_IF: whether its branch runs
  auto running = [&] { return std::all_of(exec.begin(), exec.end(), [](bool b) { return b; }); };
  std::size_t pc = 0;
  while (pc < script.size()) {
    const std::uint8_t op = script[pc++];
    // Pushes.
    if (op <= OP_PUSHDATA4) {
      // Opcodes below OP_PUSHDATA1 are themselves the length, so opcode 0 pushes an empty item,
      // which counts as false.
      std::size_t len = op;
      if (op == OP_PUSHDATA1 || op == OP_PUSHDATA2 || op == OP_PUSHDATA4) {
        const std::size_t width = op == OP_PUSHDATA1 ? 1 : op == OP_PUSHDATA2 ? 2 : 4;
        if (pc + width > script.size()) return fail("script invalide (poussée tronquée)");
        len = 0;
        // The length is little-endian: OP_PUSHDATA2 followed by 0x2c 0x01 means 300 bytes.
        for (std::size_t i = 0; i < width; ++i) len |= std::size_t{script[pc + i]} << (8 * i);
        pc += width;
      }
      // The position never exceeds the script size here, so the subtraction cannot wrap.
      if (len > script.size() - pc) return fail("script invalide (poussée tronquée)");
      // A skipped branch still steps over the pushed data; otherwise its bytes would be read as
      // opcodes.
      if (running()) stack.emplace_back(script.begin() + pc, script.begin() + pc + len);
      pc += len;
      continue;
    }
    if (op == OP_IF || op == 0x64 /* OP_NOTIF */) {
      // In a skipped branch the condition is not popped, yet an entry is still recorded so that
      // the matching OP_ENDIF closes the right level.
      bool take = false;
      if (running()) {
        if (stack.empty()) return fail("OP_IF sans valeur");
        const Bytes top = stack.back();
        stack.pop_back();
        // Witness scripts demand a minimal boolean (MINIMALIF).
        if (top.size() > 1 || (top.size() == 1 && top[0] != 1)) return fail("minimal-if");
        // OP_IF takes its branch on true and OP_NOTIF on false.
        take = truthy(top) == (op == OP_IF);
      }
      exec.push_back(take);
      continue;
    }
    if (op == OP_ELSE) {
      if (exec.empty()) return fail("OP_ELSE sans OP_IF");
      // Flipping an inner entry inside a skipped outer branch runs nothing, since all open entries
      // must be true.
      exec.back() = !exec.back();
      continue;
    }
    if (op == OP_ENDIF) {
      if (exec.empty()) return fail("OP_ENDIF sans OP_IF");
      exec.pop_back();
      continue;
    }
    // Conditionals and pushes are handled above because they matter even when skipped; the opcodes
    // below, unknown ones included, are passed over in a branch not taken.
    if (!running()) continue;
    if (op == OP_1NEGATE || (op >= OP_1 && op <= OP_16)) {
      stack.push_back(op == OP_1NEGATE ? Bytes{0x81} : Bytes{static_cast<std::uint8_t>(op - OP_1 + 1)});
      continue;
    }
    auto need = [&](std::size_t n) { return stack.size() >= n; };
    switch (op) {
      case OP_DROP:
        if (!need(1)) return fail("pile vide");
        stack.pop_back();
        break;
      case OP_DUP:
        if (!need(1)) return fail("pile vide");
        stack.push_back(stack.back());
        break;
      case OP_EQUAL:
      case OP_EQUALVERIFY: {
        if (!need(2)) return fail("pile vide");
        const bool equal = stack[stack.size() - 1] == stack[stack.size() - 2];
        stack.pop_back();
        stack.pop_back();
        if (op == OP_EQUALVERIFY) {
          if (!equal) return fail("Script failed an OP_EQUALVERIFY operation");
        } else {
          // True is the single byte 1 and false is empty, the two forms that OP_IF accepts above.
          stack.push_back(equal ? Bytes{1} : Bytes{});
        }
        break;
      }
      case 0x69:  // OP_VERIFY
        if (!need(1)) return fail("pile vide");
        if (!truthy(stack.back())) return fail("Script failed an OP_VERIFY operation");
        stack.pop_back();
        break;
      case OP_SHA256: {
        if (!need(1)) return fail("pile vide");
        const crypto::Hash256 h = crypto::sha256(stack.back());
        stack.back().assign(h.begin(), h.end());
        break;
      }
      case OP_HASH160: {
        if (!need(1)) return fail("pile vide");
        const auto h = crypto::hash160(stack.back());
        stack.back().assign(h.begin(), h.end());
        break;
      }
      case OP_CHECKSIG: {
        if (!need(2)) return fail("pile vide");
        // The key is on top because it was pushed after the signature.
        const Bytes pubkey = stack.back();
        stack.pop_back();
        const Bytes sig = stack.back();
        stack.pop_back();
        const bool ok = check_signature(sig, pubkey, tx, index, script, amount);
        // An empty signature yields false and lets the script go on to another branch; a non-empty
        // one that does not verify ends the whole script.
        if (!ok && !sig.empty()) return fail("Signature must be zero for failed CHECK(MULTI)SIG operation");
        stack.push_back(ok ? Bytes{1} : Bytes{});
        break;
      }
      case OP_CHECKSEQUENCEVERIFY:
      case 0xb1: {  // OP_CHECKLOCKTIMEVERIFY
        if (!need(1)) return fail("pile vide");
        std::int64_t n = 0;
        // The number is read without being popped, so a script has to drop it itself.
        if (!script_num(stack.back(), n) || n < 0) return fail("Negative locktime");
        if (op == OP_CHECKSEQUENCEVERIFY) {
          if (auto ok = check_sequence(static_cast<std::uint32_t>(n), tx, index); !ok) return ok;
        }
        break;
      }
      default: return fail("Opcode missing or not understood");
    }
  }
  if (!exec.empty()) return fail("OP_IF sans OP_ENDIF");
  // Exactly one true item must remain: a leftover item fails the input even under a true top.
  if (stack.size() != 1 || !truthy(stack.back()))
    return fail("Script evaluated without error but finished with a false/empty top stack element");
  return {};
}

}  // namespace

Status check_witness_input(const Transaction& tx, std::size_t index, std::span<const std::uint8_t> script_pubkey,
                           std::uint64_t amount) {
  const TxIn& in = tx.inputs.at(index);
  if (!in.script_sig.empty()) return fail("Witness requires empty scriptSig");
  // The output is a zero version byte, a push of 20 and the key hash, 22 bytes in all.
  if (script_pubkey.size() == 22 && script_pubkey[0] == 0x00 && script_pubkey[1] == 20) {
    if (in.witness.size() != 2) return fail("Witness program hash mismatch");
    const auto program = script_pubkey.subspan(2);
    const auto key_hash = crypto::hash160(in.witness[1]);
    if (!std::equal(key_hash.begin(), key_hash.end(), program.begin())) return fail("Witness program hash mismatch");
    std::array<std::uint8_t, 20> kh{};
    std::copy(key_hash.begin(), key_hash.end(), kh.begin());
    // The witness holds the signature, then the key. The script code is rebuilt from the key hash,
    // and an empty signature fails here outright.
    if (!check_signature(in.witness[0], in.witness[1], tx, index, p2wpkh_script_code(kh), amount)) {
      return fail("Signature must be zero for failed CHECK(MULTI)SIG operation");
    }
    return {};
  }
  if (script_pubkey.size() == 34 && script_pubkey[0] == 0x00 && script_pubkey[1] == 32) {
    if (in.witness.empty()) return fail("Witness program was passed an empty witness");
    const Bytes& witness_script = in.witness.back();
    const crypto::Hash256 h = crypto::sha256(witness_script);
    if (!std::equal(h.begin(), h.end(), script_pubkey.begin() + 2)) return fail("Witness program hash mismatch");
    // The last witness item is the script; those before it are copied as the starting stack, the
    // first at the bottom, so the transaction stays unchanged while the script runs.
    std::vector<Bytes> stack(in.witness.begin(), in.witness.end() - 1);
    return run_script(witness_script, stack, tx, index, amount);
  }
  return fail("type de sortie non pris en charge");
}

}  // namespace vorl::fake
