#include "crypto/dilithium/dilithium3_sample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "base/check.h"
#include "crypto/cpu_features.h"
#include "crypto/ct.h"
#include "crypto/dilithium/dilithium3_packing.h"
#include "crypto/keccak/keccak.h"
#include "crypto/keccak/keccak_x4.h"
#include "crypto/keccak/keccak_x4_schedule.h"
#include "crypto/wipe.h"

namespace vorl::dilithium3::detail {

#if defined(__x86_64__)
// Defined in dilithium3_sample_avx2.cpp; called only when the CPU has AVX2. Takes whole
// candidates from buf[0, len) into out[count...] while eight more fit; returns the bytes used.
std::size_t rej_uniform_avx2(std::int32_t* out, int& count, const std::uint8_t* buf, std::size_t len) noexcept;
// The same for nibbles below 9 (coefficients eta - n); keep[i] is byte i's declassified
// acceptance bits (bit 0 low nibble, bit 1 high nibble).
std::size_t rej_eta_avx2(std::int32_t* out, int& count, const std::uint8_t* buf, const std::uint8_t* keep,
                         std::size_t len) noexcept;
// SampleInBall's swaps: for t < tau, small[i] = small[where[t]], small[where[t]] = +-1 (sign
// bit t of signs, 1 for negative), with i = 256 - tau + t; small starts all zero.
void place_ball_avx2(std::int8_t small[kN], const std::uint8_t* where, std::uint64_t signs) noexcept;
#endif

namespace {

using crypto::Keccak;
using crypto::ShakeX4;

constexpr std::size_t kShake128Rate = 168;
constexpr std::size_t kShake256Rate = 136;
constexpr int kLanes = 4;

// Inputs seed || nonce (2 bytes little-endian) for the four sponges of one batch.
template <std::size_t SeedBytes>
struct BatchInput {
  std::array<std::array<std::uint8_t, SeedBytes + 2>, kLanes> bytes;

  BatchInput(std::span<const std::uint8_t, SeedBytes> seed, const std::array<std::uint16_t, kLanes>& nonces) {
    for (int j = 0; j < kLanes; ++j) {
      std::copy(seed.begin(), seed.end(), bytes[j].begin());
      bytes[j][SeedBytes] = static_cast<std::uint8_t>(nonces[j]);
      bytes[j][SeedBytes + 1] = static_cast<std::uint8_t>(nonces[j] >> 8);
    }
  }
  ~BatchInput() { crypto::secure_wipe(bytes.data(), sizeof bytes); }
  BatchInput(const BatchInput&) = delete;
  BatchInput& operator=(const BatchInput&) = delete;

  [[nodiscard]] std::array<std::span<const std::uint8_t>, kLanes> spans() const {
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
  }
};

// One lane's output stream: the unread bytes buf[pos, len), refilled one block at a time.
template <std::size_t FirstBlocks, std::size_t Rate>
struct LaneStream {
  std::array<std::uint8_t, FirstBlocks * Rate> buf;
  std::size_t pos = 0;
  std::size_t len = FirstBlocks * Rate;
  int count = 0;  // coefficients written so far

  // Moves the unread tail to the front and returns where the next block goes.
  std::span<std::uint8_t> make_room() {
    const std::size_t tail = len - pos;
    for (std::size_t i = 0; i < tail; ++i) buf[i] = buf[pos + i];
    pos = 0;
    len = tail + Rate;
    return std::span(buf).subspan(tail, Rate);
  }
};

// Runs four sponges side by side, sampling into out[j] with take(poly, stream) until every
// lane holds 256 coefficients. take consumes whole candidates and leaves a partial one.
// Secret is false for the matrix, whose stream is public: its buffers need no wiping.
template <std::size_t FirstBlocks, std::size_t Rate, bool Secret, class Take>
void sample_four(ShakeX4& xof, const std::array<Poly*, kLanes>& out, Take take) {
  std::array<LaneStream<FirstBlocks, Rate>, kLanes> lanes;
  xof.squeeze_blocks({lanes[0].buf, lanes[1].buf, lanes[2].buf, lanes[3].buf});
  while (true) {
    bool done = true;
    for (int j = 0; j < kLanes; ++j) {
      take(*out[j], lanes[j]);
      done &= lanes[j].count == kN;
    }
    if (done) break;
    xof.squeeze_blocks({lanes[0].make_room(), lanes[1].make_room(), lanes[2].make_room(), lanes[3].make_room()});
  }
  if constexpr (Secret) crypto::secure_wipe(lanes.data(), sizeof lanes);
}

// Coefficients below q from 23-bit little-endian candidates of 3 bytes: eight
// at a time in AVX2 while they fit, the rest one by one, the same values in
// the same order either way.
template <class Stream>
void take_uniform(Poly& a, Stream& s) {
#if defined(__x86_64__)
  if (crypto::cpu_path_at_least(crypto::CpuPath::avx2))
    s.pos += rej_uniform_avx2(a.c, s.count, s.buf.data() + s.pos, s.len - s.pos);
#endif
  while (s.count < kN && s.len - s.pos >= 3) {
    const std::uint32_t t = static_cast<std::uint32_t>(s.buf[s.pos]) |
                            (static_cast<std::uint32_t>(s.buf[s.pos + 1]) << 8) |
                            (static_cast<std::uint32_t>(s.buf[s.pos + 2] & 0x7F) << 16);
    s.pos += 3;
    if (t < static_cast<std::uint32_t>(kQ)) a.c[s.count++] = static_cast<std::int32_t>(t);
  }
}

// Coefficients in [-eta, eta] from nibbles below 9, low nibble first.
// Which nibbles are kept is decided in the open: a rejected nibble is a discarded draw,
// independent of the kept ones, so only the kept values stay secret.
template <class Stream>
void take_eta(Poly& a, Stream& s) {
  std::array<std::uint8_t, sizeof(s.buf)> keep;
  for (std::size_t i = s.pos; i < s.len; ++i)
    keep[i] = static_cast<std::uint8_t>(static_cast<unsigned>((s.buf[i] & 0x0F) < 9) |
                                        (static_cast<unsigned>((s.buf[i] >> 4) < 9) << 1));
  crypto::ct_declassify(keep.data() + s.pos, s.len - s.pos);
#if defined(__x86_64__)
  if (crypto::cpu_path_at_least(crypto::CpuPath::avx2))
    s.pos += rej_eta_avx2(a.c, s.count, s.buf.data() + s.pos, keep.data() + s.pos, s.len - s.pos);
#endif
  while (s.count < kN && s.pos < s.len) {
    const std::int32_t lo = s.buf[s.pos] & 0x0F;
    const std::int32_t hi = s.buf[s.pos] >> 4;
    const unsigned k = keep[s.pos];
    ++s.pos;
    if (k & 1u) a.c[s.count++] = kEta - lo;
    if ((k & 2u) && s.count < kN) a.c[s.count++] = kEta - hi;
  }
}

// Mask coefficients: every candidate is accepted, so 640 bytes (five blocks) hold exactly
// one polynomial.
template <class Stream>
void take_mask(Poly& a, Stream& s) {
  unpack_z(a, std::span(s.buf).template first<kPolyZBytes>());
  s.pos = kPolyZBytes;
  s.count = kN;
}

// The same for one sponge alone: cheaper than a four-way run with three idle lanes.
template <std::size_t FirstBlocks, std::size_t Rate, bool Secret, std::size_t SeedBytes, class Take>
void sample_one(Poly& out, std::uint16_t nonce, std::span<const std::uint8_t, SeedBytes> seed, Take take) {
  Keccak xof = Rate == kShake128Rate ? Keccak::shake128() : Keccak::shake256();
  xof.absorb(seed);
  const std::array<std::uint8_t, 2> n{static_cast<std::uint8_t>(nonce), static_cast<std::uint8_t>(nonce >> 8)};
  xof.absorb(n);
  LaneStream<FirstBlocks, Rate> lane;
  xof.squeeze(lane.buf);
  take(out, lane);
  while (lane.count < kN) {
    xof.squeeze(lane.make_room());
    take(out, lane);
  }
  if constexpr (Secret) crypto::secure_wipe(&lane, sizeof lane);
}

// Samples the polynomials out[i] (nonce nonces[i]) four at a time; a last batch of two or
// three fills its spare lanes with a scratch polynomial, a last single one runs alone.
template <std::size_t FirstBlocks, std::size_t Rate, bool Secret, std::size_t SeedBytes, class Take>
void sample_batched(Poly* const* out, const std::uint16_t* nonces, int n, std::span<const std::uint8_t, SeedBytes> seed,
                    Take take) {
  Poly scratch;
  for (int base = 0; base < n; base += kLanes) {
    if (n - base == 1) {
      sample_one<FirstBlocks, Rate, Secret>(*out[base], nonces[base], seed, take);
      break;
    }
    std::array<Poly*, kLanes> dst;
    std::array<std::uint16_t, kLanes> batch_nonces;
    for (int j = 0; j < kLanes; ++j) {
      const bool real = base + j < n;
      dst[j] = real ? out[base + j] : &scratch;
      batch_nonces[j] = real ? nonces[base + j] : nonces[base];
    }
    const BatchInput<SeedBytes> input(seed, batch_nonces);
    ShakeX4 xof = Rate == kShake128Rate ? ShakeX4::shake128() : ShakeX4::shake256();
    xof.absorb_once(input.spans());
    sample_four<FirstBlocks, Rate, Secret>(xof, dst, take);
  }
  if constexpr (Secret) crypto::secure_wipe(&scratch, sizeof scratch);
}

}  // namespace

void expand_matrix(Matrix& a, std::span<const std::uint8_t, kSeedBytes> rho) {
  std::array<Poly*, kK * kL> out;
  std::array<std::uint16_t, kK * kL> nonces;
  for (int i = 0; i < kK; ++i) {
    for (int j = 0; j < kL; ++j) {
      out[i * kL + j] = &a[i][j];
      nonces[i * kL + j] = static_cast<std::uint16_t>((i << 8) + j);
    }
  }
  // Five blocks give the 256 coefficients with probability above 99%; more come on demand.
  sample_batched<5, kShake128Rate, false>(out.data(), nonces.data(), kK * kL, rho,
                                          [](Poly& p, auto& s) { take_uniform(p, s); });
}

namespace {

// The matrix entries as streams of the shared four-lane scheduler: an entry's first five
// blocks are gathered and sampled together, as expand_matrix does (one run of the vector
// sampler over 840 bytes), later blocks one by one.
struct MatrixStreams {
  static constexpr int kStreams = kK * kL;
  static constexpr std::size_t kFirstBlocks = 5;
  static constexpr std::size_t kSeedBytes = detail::kSeedBytes + 2;
  using EntryStream = LaneStream<kFirstBlocks, kShake128Rate>;

  MatrixStreams(Matrix& a_, std::span<const std::uint8_t, detail::kSeedBytes> rho_) noexcept : a(a_), rho(rho_) {}

  Matrix& a;
  std::span<const std::uint8_t, detail::kSeedBytes> rho;
  std::array<EntryStream, kLanes> lanes;  // not cleared: the matrix stream is public

  void seed(int e, std::uint8_t* out) const noexcept {
    std::copy(rho.begin(), rho.end(), out);
    out[detail::kSeedBytes] = static_cast<std::uint8_t>(e % kL);      // column
    out[detail::kSeedBytes + 1] = static_cast<std::uint8_t>(e / kL);  // row
  }
  std::uint8_t* block_out(int j, int blocks) noexcept {
    EntryStream& es = lanes[j];
    if (blocks == 0) {
      es.pos = 0;
      es.len = kFirstBlocks * kShake128Rate;
      es.count = 0;
    }
    if (static_cast<std::size_t>(blocks) < kFirstBlocks) return es.buf.data() + blocks * kShake128Rate;
    return es.make_room().data();
  }
  bool take(int j, int e, int /*blocks*/) noexcept {
    take_uniform(a[e / kL][e % kL], lanes[j]);
    return lanes[j].count == kN;
  }
};

}  // namespace

void expand_matrix_with(Matrix& a, std::span<const std::uint8_t, kSeedBytes> rho, std::span<const Shake256Job> side) {
  constexpr std::size_t kMaxJobs = 4;
  VORL_ASSERT(side.size() <= kMaxJobs);
  std::array<crypto::SpongeJob, kMaxJobs> jobs;
  const std::size_t n = side.size();
  for (std::size_t k = 0; k < n; ++k)
    jobs[k] = {.in = side[k].in,
               .out = side[k].out,
               .suffix = 0x1f,
               .prefix = side[k].prefix,
               .after_previous = side[k].after_previous};
  MatrixStreams streams(a, rho);
  crypto::detail::run_lanes_x4(std::span(jobs).first(n), streams);
}

void expand_secrets(PolyVecL& s1, PolyVecK& s2, std::span<const std::uint8_t, kCrhBytes> seed) {
  std::array<Poly*, kL + kK> out;
  std::array<std::uint16_t, kL + kK> nonces;
  for (int i = 0; i < kL + kK; ++i) {
    out[i] = i < kL ? &s1[i] : &s2[i - kL];
    nonces[i] = static_cast<std::uint16_t>(i);
  }
  sample_batched<2, kShake256Rate, true>(out.data(), nonces.data(), kL + kK, seed,
                                         [](Poly& p, auto& s) { take_eta(p, s); });
}

void expand_mask(PolyVecL& y, std::span<const std::uint8_t, kCrhBytes> seed, std::uint16_t kappa) {
  std::array<Poly*, kL> out;
  std::array<std::uint16_t, kL> nonces;
  for (int i = 0; i < kL; ++i) {
    out[i] = &y[i];
    nonces[i] = static_cast<std::uint16_t>(kL * kappa + i);
  }
  sample_batched<5, kShake256Rate, true>(out.data(), nonces.data(), kL, seed,
                                         [](Poly& p, auto& s) { take_mask(p, s); });
}

MaskSampler::MaskSampler(std::span<const std::uint8_t, kCrhBytes> seed) {
  std::copy(seed.begin(), seed.end(), seed_.begin());
}

MaskSampler::~MaskSampler() {
  crypto::secure_wipe(seed_.data(), seed_.size());
  crypto::secure_wipe(ready_.data(), sizeof ready_);
}

void MaskSampler::next(PolyVecL& y) {
  for (auto& p : y) {
    if (ready_pos_ == kAhead) {
      std::array<Poly*, kAhead> out;
      std::array<std::uint16_t, kAhead> nonces;
      for (int j = 0; j < kAhead; ++j) {
        out[j] = &ready_[j];
        nonces[j] = static_cast<std::uint16_t>(nonce_ + j);
      }
      nonce_ = static_cast<std::uint16_t>(nonce_ + kAhead);
      const std::span<const std::uint8_t, kCrhBytes> seed(seed_);
      sample_batched<5, kShake256Rate, true>(out.data(), nonces.data(), kAhead, seed,
                                             [](Poly& q, auto& s) { take_mask(q, s); });
      ready_pos_ = 0;
    }
    p = ready_[ready_pos_++];
  }
}

void sample_challenge(Poly& c, std::span<const std::uint8_t, kSeedBytes> seed) {
  Keccak xof = Keccak::shake256();
  xof.absorb(seed);
  std::array<std::uint8_t, kShake256Rate> buf;
  xof.squeeze(buf);
  std::uint64_t signs = 0;
  for (int i = 0; i < 8; ++i) signs |= static_cast<std::uint64_t>(buf[i]) << (8 * i);
  std::size_t pos = 8;

  // The positions first (the rejection loop sees only the stream), then the
  // swaps, which touch every candidate position so that no position is singled out.
  std::array<std::uint8_t, kTau> where;
  for (int t = 0; t < kTau; ++t) {
    const int i = kN - kTau + t;
    std::uint8_t b = 0;
    do {
      if (pos >= buf.size()) {
        xof.squeeze(buf);
        pos = 0;
      }
      b = buf[pos++];
    } while (b > i);
    where[t] = b;
  }
  alignas(32) std::int8_t small[kN] = {};
#if defined(__x86_64__)
  if (crypto::cpu_path_at_least(crypto::CpuPath::avx2)) {
    place_ball_avx2(small, where.data(), signs);
  } else
#endif
  {
    for (int t = 0; t < kTau; ++t) {
      const int i = kN - kTau + t;
      const std::uint8_t b = where[t];
      const auto sign = static_cast<std::int8_t>(1 - 2 * static_cast<int>(signs & 1));
      signs >>= 1;
      // small[i] = small[b]; small[b] = sign; with small[i] still zero and b <= i.
      std::int8_t moved = 0;
      for (int j = 0; j <= i; ++j) {
        const auto hit = static_cast<std::int8_t>(-static_cast<std::int8_t>(static_cast<std::uint8_t>(j) == b));
        moved = static_cast<std::int8_t>(moved | (small[j] & hit));
      }
      small[i] = moved;
      for (int j = 0; j <= i; ++j) {
        const auto hit = static_cast<std::int8_t>(-static_cast<std::int8_t>(static_cast<std::uint8_t>(j) == b));
        small[j] = static_cast<std::int8_t>((small[j] & ~hit) | (sign & hit));
      }
    }
  }
  for (int i = 0; i < kN; ++i) c.c[i] = small[i];
  crypto::secure_wipe(small, sizeof small);
  crypto::secure_wipe(where.data(), where.size());
  crypto::secure_wipe(buf.data(), buf.size());
  crypto::secure_wipe(&signs, sizeof signs);
}

}  // namespace vorl::dilithium3::detail
