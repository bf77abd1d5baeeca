/*
 * Computes commitments t = A·r + e modulo kQ, with enc(amount) added to the first row only. commit
 * stores the seed of A beside t, so A can be rebuilt, while the noise e is not kept.
 */
#include "ledger/commitment.h"

#include "crypto/chacha12.h"
#include "crypto/wipe.h"

namespace vorl::ledger {

Matrix4 expand_matrix(std::span<const std::uint8_t, 32> seed) {
  crypto::ChaCha12Words stream(seed);
  Matrix4 a{};
  for (auto& row : a) {
    // Cells take words from one stream row by row, and a rejected word shifts all later cells, so
    // this order determines the matrix.
    for (auto& cell : row) cell = crypto::uniform_below(kQ, [&] { return stream.next(); });
  }
  return a;
}

std::uint32_t uniform_mod_q(crypto::OsWordSource& words) {
  return crypto::uniform_below(kQ, [&] { return words.next(); });
}

Vector4 random_blinding() {
  crypto::OsWordSource words;
  Vector4 r{};
  for (auto& v : r) v = uniform_mod_q(words);
  return r;
}

LWECommitment commit(std::uint64_t amount, const Vector4& r) {
  LWECommitment c;
  crypto::random_bytes(c.a_matrix_seed);
  const Matrix4 a = expand_matrix(c.a_matrix_seed);
  crypto::OsWordSource noise_words;
  c.t_vector.resize(4);
  for (std::size_t i = 0; i < 4; ++i) {
    // Small noise, 0 to 4, drawn afresh for each row.
    const std::uint32_t e = crypto::uniform_below(5, [&] { return noise_words.next(); });
    std::uint64_t sum = 0;
    // Each product is reduced before it is added, so the four terms stay below 4·kQ.
    for (std::size_t j = 0; j < 4; ++j) sum += static_cast<std::uint64_t>(a[i][j]) * r[j] % kQ;
    sum += e;
    if (i == 0) sum += enc(amount);
    c.t_vector[i] = static_cast<std::uint32_t>(sum % kQ);
  }
  return c;
}

}  // namespace vorl::ledger
