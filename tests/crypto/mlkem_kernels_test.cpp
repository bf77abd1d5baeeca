// The vectorised kernels against the textbook algorithms of FIPS 203 (NTT,
// NTT^-1, MultiplyNTTs, Compress, Decompress, SamplePolyCBD), for every
// kernel set this CPU can run.
#include "crypto/mlkem/mlkem_ntt.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/mlkem/mlkem_kernels.h"
#include "crypto/mlkem/mlkem_ntt_tables.h"
#include "crypto/mlkem/mlkem_poly.h"

namespace {

using namespace vorl::mlkem768::detail;

// The % operator keeps the sign of its left operand, so q is added and the remainder taken again:
// -1 becomes 3328.
int mod_q(long x) { return static_cast<int>(((x % kQ) + kQ) % kQ); }

// Seven layers, from len 128 down to 2, leave 128 pairs of coefficients in standard order. The
// layers use 1 + 2 + 4 + ... + 64 = 127 zetas, entries 1 to 127 of the table.
std::vector<long> naive_ntt(std::vector<long> f) {
  int i = 1;
  for (int len = 128; len >= 2; len /= 2)
    for (int start = 0; start < 256; start += 2 * len) {
      const long zeta = kZetas[i++];
      for (int j = start; j < start + len; ++j) {
        const long t = zeta * f[j + len] % kQ;
        // Written before f[j], because both results need the old f[j].
        f[j + len] = mod_q(f[j] - t);
        f[j] = mod_q(f[j] + t);
      }
    }
  return f;
}

// Undoes the forward layers from the smallest to the largest, so the zetas are read backwards from
// entry 127 down to 1.
std::vector<long> naive_invntt(std::vector<long> f) {
  int i = 127;
  for (int len = 2; len <= 128; len *= 2)
    for (int start = 0; start < 256; start += 2 * len) {
      const long zeta = kZetas[i--];
      for (int j = start; j < start + len; ++j) {
        const long t = f[j];
        f[j] = mod_q(t + f[j + len]);
        f[j + len] = mod_q(zeta * (f[j + len] - t));
      }
    }
  // 3303 is the inverse of 128 mod q, since 128 * 3303 = 127 * 3329 + 1. It removes the factor 2
  // that each of the seven layers adds.
  for (auto& x : f) x = mod_q(x * 3303);
  return f;
}

// A small generator with a fixed seed in each test, so a failure repeats with the same inputs. The
// state wraps modulo 2^32.
struct Lcg {
  std::uint32_t s;
  int coeff(int bound) {  // uniform-ish in (-bound, bound)
    s = s * 1664525u + 1013904223u;
    // The low eight bits are dropped because they have short periods in a generator of this kind.
    // For bound 3329 the remainder is 0 to 6656, which shifts to -3328 to 3328.
    return static_cast<int>((s >> 8) % (2 * bound - 1)) - (bound - 1);
  }
};

// The generator is taken by reference, so successive calls continue one sequence and do not repeat
// a polynomial's inputs from the seed.
Poly random_poly(Lcg& g, int bound) {
  Poly p;
  for (auto& c : p.c) c = static_cast<std::int16_t>(g.coeff(bound));
  return p;
}

// Widens the coefficients so that the textbook code can multiply them without overflowing 16 bits.
std::vector<long> as_vector(const Poly& p) { return {p.c, p.c + kN}; }

std::vector<std::pair<std::string, const Kernels*>> kernel_sets() {
  std::vector<std::pair<std::string, const Kernels*>> sets = {{"portable", &kPortableKernels}};
#if defined(__x86_64__) || defined(__i386__)
  // Decided at run time: a binary built for x86 may run on a CPU without AVX2, where these kernels
  // would hit an illegal instruction.
  if (__builtin_cpu_supports("avx2")) sets.emplace_back("avx2", &kAvx2Kernels);
#endif
  return sets;
}

// Accepts any representative of the right residue as long as its absolute value stays below bound,
// since the kernels may return negative values. factor cancels a power of 2^16 left by Montgomery
// arithmetic. A failed ASSERT leaves this helper only, not the calling test.
void expect_congruent(const Poly& got, const std::vector<long>& want, long factor, int bound, const std::string& what) {
  for (int i = 0; i < kN; ++i) {
    // want is reduced here as well, so callers may pass sums that are not yet reduced.
    ASSERT_EQ(mod_q(got.c[i] * factor), mod_q(want[i])) << what << " at " << i;
    ASSERT_LT(std::abs(got.c[i]), bound) << what << " at " << i;
  }
}

TEST(MlKemKernels, ForwardMatchesTextbook) {
  Lcg g{1};
  for (const auto& [name, k] : kernel_sets()) {
    for (int round = 0; round < 20; ++round) {
      Poly p = random_poly(g, kQ);
      // Computed before the kernel runs, because the transform overwrites p.
      const auto want = naive_ntt(as_vector(p));
      k->ntt(p);
      // The kernels leave the coefficients in their own order, so they are put back before an
      // index-by-index comparison.
      to_standard_order(p);
      expect_congruent(p, want, 1, kQ, name);
    }
  }
}

TEST(MlKemKernels, InverseMatchesTextbook) {
  Lcg g{2};
  for (const auto& [name, k] : kernel_sets()) {
    for (int round = 0; round < 20; ++round) {
      Poly p = random_poly(g, kQ);
      const auto want = naive_invntt(as_vector(p));
      // The textbook inverse has already used the standard order; only the kernel needs the
      // internal one.
      to_internal_order(p);
      k->invntt_tomont(p);
            // The output carries a factor 2^16: multiply by 2^-16 = 169 mod q.
      expect_congruent(p, want, 169, kQ, name);
    }
  }
}

TEST(MlKemKernels, BaseMultiplicationMatchesTextbook) {
  Lcg g{3};
  for (const auto& [name, k] : kernel_sets()) {
    Poly a[3], b[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = random_poly(g, kQ);
      b[i] = random_poly(g, kQ);
    }
    // Collects the three products without a final reduction. Each term is at most 3328, so a sum
    // stays at or below 9984.
    std::vector<long> want(kN, 0);
    for (int i = 0; i < 3; ++i)
      for (int p = 0; p < 128; ++p) {
        const long a0 = a[i].c[2 * p], a1 = a[i].c[2 * p + 1];
        const long b0 = b[i].c[2 * p], b1 = b[i].c[2 * p + 1];
        // A pair stands for a0 + a1 X, and pairs are multiplied modulo X^2 - gamma. The a1 * b1
        // term therefore returns to the constant part, multiplied by gamma.
        want[2 * p] += mod_q(a0 * b0 + mod_q(a1 * b1) * kGammas[p]);
        want[2 * p + 1] += mod_q(a0 * b1 + a1 * b0);
      }
    // Reordering is done in place, so it has to wait until want has been computed from the
    // standard order.
    for (int i = 0; i < 3; ++i) {
      to_internal_order(a[i]);
      to_internal_order(b[i]);
    }
    Poly out;
    k->basemul_acc(out, a, b, 3);
    to_standard_order(out);
    // 2285 is 2^16 mod q, as 65536 = 19 * 3329 + 2285.
    expect_congruent(out, want, 2285, kQ, name);  // undo the factor 2^-16
  }
}

// The vector compression equals Compress_d of the canonical representative
// for every int16 input.
TEST(MlKemKernels, CompressKernelMatchesDefinition) {
  for (const auto& [name, k] : kernel_sets()) {
    for (int d : {1, 4, 10}) {
      // 256 polynomials of 256 consecutive values cover the whole int16 range. Inputs that differ
      // by q, such as -3329 and 0, must compress alike.
      for (int base = -32768; base < 32768; base += kN) {
        Poly p;
        for (int i = 0; i < kN; ++i) p.c[i] = static_cast<std::int16_t>(base + i);
        std::uint16_t out[kN];
        k->compress(out, p, d);
        for (int i = 0; i < kN; ++i)
          ASSERT_EQ(out[i], compress_coeff(static_cast<std::uint32_t>(freeze(p.c[i])), d))
              << name << " d=" << d << " x=" << base + i;
      }
    }
  }
}

TEST(MlKemKernels, Encode10MatchesDefinition) {
  Lcg g{11};
  for (const auto& [name, k] : kernel_sets()) {
    for (int round = 0; round < 4; ++round) {
      std::uint16_t in[kN];
      // All ones and all zeros come first, then mixed values. The mask folds negative numbers into
      // ten bits, so -1 becomes 1023.
      for (int i = 0; i < kN; ++i)
        in[i] = static_cast<std::uint16_t>(round == 0 ? 1023 : round == 1 ? 0 : g.coeff(1024) & 1023);
            // Canaries past the end: the encoder writes exactly 320 bytes.
      std::uint8_t out[320 + 16];
      std::fill(std::begin(out), std::end(out), std::uint8_t{0xA5});
      k->encode10(out, in);
      for (int i = 0; i < kN; ++i) {
        unsigned v = 0;
        // Value i takes bits 10i to 10i + 9, lowest first. Value 1 thus starts at bit 10, which is
        // bit 2 of byte 1.
        for (int b = 0; b < 10; ++b) v |= ((out[(10 * i + b) / 8] >> ((10 * i + b) % 8)) & 1u) << b;
        ASSERT_EQ(v, in[i]) << name << " value " << i;
      }
      for (int i = 320; i < 336; ++i) ASSERT_EQ(out[i], 0xA5) << name << " wrote past the end";
    }
  }
}

TEST(MlKemKernels, TomontMatchesDefinition) {
  for (const auto& [name, k] : kernel_sets()) {
    for (int base = -32768; base < 32768; base += kN) {
      Poly p;
      for (int i = 0; i < kN; ++i) p.c[i] = static_cast<std::int16_t>(base + i);
      k->tomont(p);
      for (int i = 0; i < kN; ++i) {
        // The product fits even a 32-bit long: the extreme case, -32768 * 65536, is exactly -2^31.
        ASSERT_EQ(mod_q(p.c[i]), mod_q(static_cast<long>(base + i) * 65536)) << name << " x=" << base + i;
        ASSERT_LT(std::abs(p.c[i]), kQ) << name << " x=" << base + i;
      }
    }
  }
}

TEST(MlKemKernels, Cbd2MatchesDefinition) {
  std::uint8_t buf[128];
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 128; ++i) buf[i] = static_cast<std::uint8_t>(i * 73 + 5 + round * 101);
    for (const auto& [name, k] : kernel_sets()) {
      Poly p;
      k->cbd2(p, buf);
      for (int i = 0; i < kN; ++i) {
        // One byte gives two coefficients, the low nibble first.
        const unsigned bits = (buf[i / 2] >> (4 * (i % 2))) & 0x0f;
        // The sum of the lower two bits minus the sum of the upper two, from -2 to 2: nibble 7
        // gives 2 - 1 = 1. The comparison is exact, so a result such as q - 1 for -1 would fail.
        const int want =
            static_cast<int>((bits & 1) + ((bits >> 1) & 1)) - static_cast<int>(((bits >> 2) & 1) + ((bits >> 3) & 1));
        ASSERT_EQ(p.c[i], want) << name << " at " << i;
      }
    }
  }
}

// Every 10-bit value at every position of the 320-byte encoding.
TEST(MlKemKernels, Decompress10MatchesDefinition) {
  for (int offset = 0; offset < 1024; offset += 256) {
    std::uint16_t values[kN];
    // 5 is odd, so the 256 positions have different low bytes, and the four offsets supply the
    // upper two bits: all 1024 values occur.
    for (int i = 0; i < kN; ++i) values[i] = static_cast<std::uint16_t>((offset + i * 5) % 1024);
    std::uint8_t bytes[320] = {};
    for (int i = 0; i < kN; ++i)
      for (int b = 0; b < 10; ++b)
        if ((values[i] >> b) & 1) bytes[(10 * i + b) / 8] |= static_cast<std::uint8_t>(1 << ((10 * i + b) % 8));
    for (const auto& [name, k] : kernel_sets()) {
      Poly p;
      k->decompress10(p, bytes);
      // Adding 512 before the shift rounds to nearest: value 1 gives (3329 + 512) >> 10 = 3.
      for (int i = 0; i < kN; ++i) ASSERT_EQ(p.c[i], (values[i] * kQ + 512) >> 10) << name << " at " << i;
    }
  }
}

TEST(MlKemKernels, TransposeSwapsRowsAndLanes) {
  Lcg g{5};
  const Poly orig = random_poly(g, kQ);
  for (const auto& [name, k] : kernel_sets()) {
    // The kernel works in place, so each set starts from a fresh copy and orig stays as the
    // reference.
    Poly p = orig;
    k->transpose(p);
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) ASSERT_EQ(p.c[16 * r + c], orig.c[16 * c + r]) << name;
  }
}

// Every int16 value through encode12 (as its canonical representative), and
// every 12-bit value at every position through decode12 and the modulus check.
TEST(MlKemKernels, Encode12AndDecode12MatchDefinition) {
  for (const auto& [name, k] : kernel_sets()) {
    for (int base = -32768; base < 32768; base += kN) {
      Poly p;
      // 97 is odd, so the positions give 256 different low bytes while base runs through the high
      // bytes, and all int16 values occur. Sums past 32767 wrap in the cast.
      for (int i = 0; i < kN; ++i) p.c[i] = static_cast<std::int16_t>(base + i * 97);
      std::uint8_t bytes[384];
      k->encode12(bytes, p);
      for (int i = 0; i < kN; ++i) {
        // Reads the two bytes that hold value i. An odd one starts in the upper nibble and is
        // shifted down by four; for an even one the mask below removes its neighbour's bits.
        const unsigned got = (bytes[3 * (i / 2) + (i % 2)] | (bytes[3 * (i / 2) + (i % 2) + 1] << 8)) >> (4 * (i % 2));
        ASSERT_EQ(got & 0xfff, static_cast<unsigned>(freeze(p.c[i]))) << name << " at " << i;
      }
    }
    for (int offset = 0; offset < 4096; offset += kN) {
      std::uint16_t values[kN];
      for (int i = 0; i < kN; ++i) values[i] = static_cast<std::uint16_t>((offset + i * 17) % 4096);
      std::uint8_t bytes[384] = {};
      for (int i = 0; i < kN; ++i)
        for (int b = 0; b < 12; ++b)
          if ((values[i] >> b) & 1) bytes[(12 * i + b) / 8] |= static_cast<std::uint8_t>(1 << ((12 * i + b) % 8));
      Poly p;
      k->decode12(p, bytes);
      bool canonical = true;
      for (int i = 0; i < kN; ++i) {
        // Decoding reduces, so 4095 becomes 766 and the original range is lost. That is why the
        // canonical check works on the bytes.
        ASSERT_EQ(p.c[i], values[i] % kQ) << name << " at " << i;
        canonical = canonical && values[i] < kQ;
      }
      EXPECT_EQ(k->decode12_is_canonical(bytes), canonical) << name << " offset " << offset;
            // One value of q alone at each end makes the encoding non-canonical.
      for (int at : {0, kN - 1}) {
        // The other 255 values are zero, so the refusal must come from the one at the edge.
        std::uint8_t one[384] = {};
        for (int b = 0; b < 12; ++b)
          if ((kQ >> b) & 1) one[(12 * at + b) / 8] |= static_cast<std::uint8_t>(1 << ((12 * at + b) % 8));
        EXPECT_FALSE(k->decode12_is_canonical(one)) << name << " at " << at;
      }
    }
  }
}

// The vector rejection sampler keeps the same values in the same order as
// the definition, from any starting count and for any buffer length.
TEST(MlKemKernels, RejectionSamplingMatchesDefinition) {
  Lcg g{6};
  std::uint8_t buf[3 * 168];
  for (int round = 0; round < 8; ++round) {
    for (auto& b : buf) b = static_cast<std::uint8_t>(g.coeff(256) + 255);
    std::vector<std::int16_t> want;
    for (std::size_t pos = 0; pos + 3 <= sizeof buf; pos += 3) {
      // Three bytes give two 12-bit candidates, tried in this order. Those of q or more are
      // dropped, without leaving a gap.
      const int d1 = buf[pos] | ((buf[pos + 1] & 0x0f) << 8), d2 = (buf[pos + 1] >> 4) | (buf[pos + 2] << 4);
      if (d1 < kQ) want.push_back(static_cast<std::int16_t>(d1));
      if (d2 < kQ) want.push_back(static_cast<std::int16_t>(d2));
    }
    for (const auto& [name, k] : kernel_sets()) {
      // Starting at 250 leaves room for six values, so the sampler must stop at 256 even when more
      // candidates pass.
      for (int start : {0, 7, 200, 250}) {
        // The lengths are three blocks, one block, and 27 bytes, which is less than one 32-byte
        // vector.
        for (std::size_t len : {sizeof buf, std::size_t{168}, std::size_t{27}}) {
          Poly p{};
          const int filled = k->rej_uniform(p, start, buf, len);
          // A shorter buffer accepts a prefix of want, so the accepted candidates are counted
          // again for this length.
          std::size_t avail = 0;
          for (std::size_t pos = 0; pos + 3 <= len; pos += 3) {
            const int d1 = buf[pos] | ((buf[pos + 1] & 0x0f) << 8);
            const int d2 = (buf[pos + 1] >> 4) | (buf[pos + 2] << 4);
            avail += static_cast<std::size_t>(d1 < kQ) + static_cast<std::size_t>(d2 < kQ);
          }
          const int expect = static_cast<int>(std::min<std::size_t>(kN, start + avail));
          ASSERT_EQ(filled, expect) << name << " start " << start << " len " << len;
          for (int i = start; i < filled; ++i) ASSERT_EQ(p.c[i], want[i - start]) << name << " at " << i;
        }
      }
    }
  }
}

TEST(MlKemKernels, RoundTrip) {
  Lcg g{4};
  Poly p = random_poly(g, kQ);
  const Poly orig = p;
  ntt(p);
  // No reordering is needed in between: the inverse takes the order that the forward transform
  // leaves. The factor 2^16 remains and is removed below by 169.
  invntt_tomont(p);
  for (int i = 0; i < kN; ++i) ASSERT_EQ(mod_q(p.c[i] * 169L), mod_q(orig.c[i])) << i;
}

}  // namespace
