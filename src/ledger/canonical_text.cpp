/*
 * Writes outputs as one fixed text, appending to a single string: quoted handles the texts and
 * numbers the lists. Signatures cover these bytes, so changing a space, a field's order or an
 * escape changes what is signed.
 */
#include "ledger/canonical_text.h"

#include <cstdio>

namespace vorl::ledger {
namespace {

void quoted(std::string& out, const std::string& s) {
  out.push_back('"');
  for (const char ch : s) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // as unsigned they reach the last branch and UTF-8 text is copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// Values 1, 2, 3 give "[1, 2, 3]"; an empty range gives "[]".
template <class Range>
void numbers(std::string& out, const Range& values) {
  out.push_back('[');
  bool first = true;
  for (const auto v : values) {
    if (!first) out += ", ";
    first = false;
    out += std::to_string(static_cast<unsigned long long>(v));
  }
  out.push_back(']');
}

}  // namespace

std::string canonical_outputs_text(std::span<const TransactionOutput> outputs) {
  std::string out = "[";
  bool first = true;
  for (const auto& o : outputs) {
    if (!first) out += ", ";
    first = false;
    out += "TransactionOutput { stealth_address: ";
    quoted(out, o.stealth_address);
    out += ", kyber_capsule: ";
    quoted(out, o.kyber_capsule);
    out += ", aes_vault: ";
    quoted(out, o.aes_vault);
    out += ", lattice_commitment: LWECommitment { a_matrix_seed: ";
    numbers(out, o.lattice_commitment.a_matrix_seed);
    out += ", t_vector: ";
    numbers(out, o.lattice_commitment.t_vector);
    out += " } }";
  }
  out.push_back(']');
  return out;
}

}  // namespace vorl::ledger
