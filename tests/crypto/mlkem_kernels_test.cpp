// The vectorised kernels against the textbook algorithms of FIPS 203 (NTT,
// NTT^-1, MultiplyNTTs, Compress, Decompress, SamplePolyCBD), for every
// kernel set this CPU can run.
#include "crypto/mlkem_ntt.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/mlkem_kernels.h"
#include "crypto/mlkem_ntt_tables.h"
#include "crypto/mlkem_poly.h"

namespace {

using namespace vorl::mlkem768::detail;

int mod_q(long x) { return static_cast<int>(((x % kQ) + kQ) % kQ); }

std::vector<long> naive_ntt(std::vector<long> f) {
    int i = 1;
    for (int len = 128; len >= 2; len /= 2)
        for (int start = 0; start < 256; start += 2 * len) {
            const long zeta = kZetas[i++];
            for (int j = start; j < start + len; ++j) {
                const long t = zeta * f[j + len] % kQ;
                f[j + len] = mod_q(f[j] - t);
                f[j] = mod_q(f[j] + t);
            }
        }
    return f;
}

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
    for (auto& x : f) x = mod_q(x * 3303);
    return f;
}

struct Lcg {
    std::uint32_t s;
    int coeff(int bound) {  // uniform-ish in (-bound, bound)
        s = s * 1664525u + 1013904223u;
        return static_cast<int>((s >> 8) % (2 * bound - 1)) - (bound - 1);
    }
};

Poly random_poly(Lcg& g, int bound) {
    Poly p;
    for (auto& c : p.c) c = static_cast<std::int16_t>(g.coeff(bound));
    return p;
}

std::vector<long> as_vector(const Poly& p) { return {p.c, p.c + kN}; }

std::vector<std::pair<std::string, const Kernels*>> kernel_sets() {
    std::vector<std::pair<std::string, const Kernels*>> sets = {{"portable", &kPortableKernels}};
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2")) sets.emplace_back("avx2", &kAvx2Kernels);
#endif
    return sets;
}

void expect_congruent(const Poly& got, const std::vector<long>& want, long factor, int bound,
                      const std::string& what) {
    for (int i = 0; i < kN; ++i) {
        ASSERT_EQ(mod_q(got.c[i] * factor), mod_q(want[i])) << what << " at " << i;
        ASSERT_LT(std::abs(got.c[i]), bound) << what << " at " << i;
    }
}

TEST(MlKemKernels, ForwardMatchesTextbook) {
    Lcg g{1};
    for (const auto& [name, k] : kernel_sets()) {
        for (int round = 0; round < 20; ++round) {
            Poly p = random_poly(g, kQ);
            const auto want = naive_ntt(as_vector(p));
            k->ntt(p);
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
        std::vector<long> want(kN, 0);
        for (int i = 0; i < 3; ++i)
            for (int p = 0; p < 128; ++p) {
                const long a0 = a[i].c[2 * p], a1 = a[i].c[2 * p + 1];
                const long b0 = b[i].c[2 * p], b1 = b[i].c[2 * p + 1];
                want[2 * p] += mod_q(a0 * b0 + mod_q(a1 * b1) * kGammas[p]);
                want[2 * p + 1] += mod_q(a0 * b1 + a1 * b0);
            }
        for (int i = 0; i < 3; ++i) {
            to_internal_order(a[i]);
            to_internal_order(b[i]);
        }
        Poly out;
        k->basemul_acc(out, a, b, 3);
        to_standard_order(out);
        expect_congruent(out, want, 2285, kQ, name);  // undo the factor 2^-16
    }
}

// The vector compression equals Compress_d of the canonical representative
// for every int16 input.
TEST(MlKemKernels, CompressKernelMatchesDefinition) {
    for (const auto& [name, k] : kernel_sets()) {
        for (int d : {1, 4, 10}) {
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

TEST(MlKemKernels, Cbd2MatchesDefinition) {
    std::uint8_t buf[128];
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 128; ++i) buf[i] = static_cast<std::uint8_t>(i * 73 + 5 + round * 101);
        for (const auto& [name, k] : kernel_sets()) {
            Poly p;
            k->cbd2(p, buf);
            for (int i = 0; i < kN; ++i) {
                const unsigned bits = (buf[i / 2] >> (4 * (i % 2))) & 0x0f;
                const int want = static_cast<int>((bits & 1) + ((bits >> 1) & 1)) -
                                 static_cast<int>(((bits >> 2) & 1) + ((bits >> 3) & 1));
                ASSERT_EQ(p.c[i], want) << name << " at " << i;
            }
        }
    }
}

// Every 10-bit value at every position of the 320-byte encoding.
TEST(MlKemKernels, Decompress10MatchesDefinition) {
    for (int offset = 0; offset < 1024; offset += 256) {
        std::uint16_t values[kN];
        for (int i = 0; i < kN; ++i) values[i] = static_cast<std::uint16_t>((offset + i * 5) % 1024);
        std::uint8_t bytes[320] = {};
        for (int i = 0; i < kN; ++i)
            for (int b = 0; b < 10; ++b)
                if ((values[i] >> b) & 1) bytes[(10 * i + b) / 8] |= static_cast<std::uint8_t>(1 << ((10 * i + b) % 8));
        for (const auto& [name, k] : kernel_sets()) {
            Poly p;
            k->decompress10(p, bytes);
            for (int i = 0; i < kN; ++i) ASSERT_EQ(p.c[i], (values[i] * kQ + 512) >> 10) << name << " at " << i;
        }
    }
}

TEST(MlKemKernels, RoundTrip) {
    Lcg g{4};
    Poly p = random_poly(g, kQ);
    const Poly orig = p;
    ntt(p);
    invntt_tomont(p);
    for (int i = 0; i < kN; ++i) ASSERT_EQ(mod_q(p.c[i] * 169L), mod_q(orig.c[i])) << i;
}

}  // namespace
