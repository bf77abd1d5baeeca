/*
 * Computes BLAKE3 incrementally. update() gathers input into 64-byte blocks and compresses them
 * into the current chunk's chaining value; add_chunk_cv() merges finished 1024-byte chunks into a
 * stack of subtree values. finalize() treats the unfinished chunk as the rightmost leaf, folds the
 * stack into it from the top and expands the root to the wanted length. The three modes share this
 * path and differ only in the starting key words and the flags. The last block is held back until
 * more input arrives, since only finalize() can know that it is the last.
 */
#include "crypto/blake3.h"

#include <algorithm>
#include <cstring>

#include "crypto/wipe.h"

namespace vorl::crypto {
namespace {

// Serves twice: as the key words of the unkeyed modes, and its first four words as part of every
// compression's starting state.
constexpr std::uint32_t kIv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                  0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::uint8_t kMsgPermutation[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

// These flags separate the roles a block can play, so that equal bytes in a chunk, a parent or the
// root give unrelated results. The mode flags from kKeyedHash on are kept in flags_ and go into
// every compression of that hasher, parents included.
constexpr std::uint32_t kChunkStart = 1u << 0;
constexpr std::uint32_t kChunkEnd = 1u << 1;
constexpr std::uint32_t kParent = 1u << 2;
constexpr std::uint32_t kRoot = 1u << 3;
constexpr std::uint32_t kKeyedHash = 1u << 4;
constexpr std::uint32_t kDeriveKeyContext = 1u << 5;
constexpr std::uint32_t kDeriveKeyMaterial = 1u << 6;

constexpr std::size_t kChunkLen = 1024;
constexpr std::size_t kBlockLen = 64;

// n must be 1 to 31, as a shift by 32 is undefined; the callers use 16, 12, 8 and 7.
inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline void g(std::uint32_t* s, int a, int b, int c, int d, std::uint32_t mx, std::uint32_t my) {
  s[a] = s[a] + s[b] + mx;
  s[d] = rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + my;
  s[d] = rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 7);
}

// Mixes the four columns of the 4x4 state, then its four diagonals, using each message word once.
inline void round_fn(std::uint32_t* s, const std::uint32_t* m) {
  g(s, 0, 4, 8, 12, m[0], m[1]);
  g(s, 1, 5, 9, 13, m[2], m[3]);
  g(s, 2, 6, 10, 14, m[4], m[5]);
  g(s, 3, 7, 11, 15, m[6], m[7]);
  g(s, 0, 5, 10, 15, m[8], m[9]);
  g(s, 1, 6, 11, 12, m[10], m[11]);
  g(s, 2, 7, 8, 13, m[12], m[13]);
  g(s, 3, 4, 9, 14, m[14], m[15]);
}

// The full 16-word compression output; the first 8 words are the chaining value.
void compress(const std::uint32_t cv[8], const std::uint32_t block_words[16], std::uint64_t counter,
              std::uint32_t block_len, std::uint32_t flags, std::uint32_t out[16]) {
  std::uint32_t s[16] = {cv[0],
                         cv[1],
                         cv[2],
                         cv[3],
                         cv[4],
                         cv[5],
                         cv[6],
                         cv[7],
                         kIv[0],
                         kIv[1],
                         kIv[2],
                         kIv[3],
                         static_cast<std::uint32_t>(counter),
                         static_cast<std::uint32_t>(counter >> 32),
                         block_len,
                         flags};
  std::uint32_t m[16];
  std::memcpy(m, block_words, sizeof m);
  for (int r = 0; r < 7; ++r) {
    round_fn(s, m);
    if (r < 6) {
      std::uint32_t p[16];
      // Needs a second array: new word 5 is old word 0, which an in-place pass would already have
      // overwritten.
      for (int i = 0; i < 16; ++i) p[i] = m[kMsgPermutation[i]];
      std::memcpy(m, p, sizeof m);
    }
  }
  for (int i = 0; i < 8; ++i) {
    // `out` must not overlap `cv`, which is still read on the next line after out[i] has been
    // written.
    out[i] = s[i] ^ s[i + 8];
    out[i + 8] = s[i + 8] ^ cv[i];
  }
}

void words_from_le(const std::uint8_t* bytes, std::uint32_t* words, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    words[i] = static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
  }
}

// What is needed to produce the root output (or a chaining value) of a node.
struct Output {
  std::uint32_t cv[8];
  std::uint32_t block[16];
  std::uint64_t counter;
  std::uint32_t block_len;
  std::uint32_t flags;

  std::array<std::uint32_t, 8> chaining_value() const {
    std::uint32_t out[16];
    compress(cv, block, counter, block_len, flags, out);
    std::array<std::uint32_t, 8> r;
    std::copy(out, out + 8, r.begin());
    return r;
  }
  // Repeats the root compression with a rising block counter, 64 bytes at a time. For 70 bytes it
  // runs twice and takes 6 bytes of the second block. The length is not mixed in, so a shorter
  // output is a prefix of a longer one.
  void root_bytes(std::span<std::uint8_t> dst) const {
    std::uint64_t block_counter = 0;
    std::size_t pos = 0;
    while (pos < dst.size()) {
      std::uint32_t out[16];
      compress(cv, block, block_counter++, block_len, flags | kRoot, out);
      for (int w = 0; w < 16 && pos < dst.size(); ++w) {
        for (int b = 0; b < 4 && pos < dst.size(); ++b) dst[pos++] = static_cast<std::uint8_t>(out[w] >> (8 * b));
      }
    }
  }
};

Output parent_output(const std::array<std::uint32_t, 8>& left, const std::array<std::uint32_t, 8>& right,
                     const std::array<std::uint32_t, 8>& key, std::uint32_t flags) {
  Output o;
  std::copy(key.begin(), key.end(), o.cv);
  std::copy(left.begin(), left.end(), o.block);
  std::copy(right.begin(), right.end(), o.block + 8);
  o.counter = 0;
  o.block_len = kBlockLen;
  o.flags = kParent | flags;
  return o;
}

}  // namespace

Blake3Hasher::Blake3Hasher() : Blake3Hasher(kIv, 0) {}

Blake3Hasher::Blake3Hasher(const std::uint32_t key[8], std::uint32_t flags) : flags_(flags) {
  std::copy(key, key + 8, key_.begin());
  // Each chunk starts from the key words, not from the chunk before it; update() resets to them in
  // the same way.
  chunk_cv_ = key_;
}

Blake3Hasher::~Blake3Hasher() {
  secure_wipe(key_.data(), sizeof key_);
  secure_wipe(chunk_cv_.data(), sizeof chunk_cv_);
  secure_wipe(block_.data(), sizeof block_);
  secure_wipe(cv_stack_.data(), sizeof cv_stack_);
}

Blake3Hasher Blake3Hasher::keyed(std::span<const std::uint8_t, kBlake3KeyLen> key) {
  std::uint32_t words[8];
  words_from_le(key.data(), words, 8);
  Blake3Hasher h(words, kKeyedHash);
  secure_wipe(words, sizeof words);
  return h;
}

// Two passes: the context string is hashed to 32 bytes under its own flag, and these become the
// key words of the returned hasher, which then takes the key material through update().
Blake3Hasher Blake3Hasher::derive_key(std::string_view context) {
  Blake3Hasher ctx(kIv, kDeriveKeyContext);
  ctx.update(context);
  std::array<std::uint8_t, 32> context_key = ctx.finalize();
  std::uint32_t words[8];
  words_from_le(context_key.data(), words, 8);
  Blake3Hasher h(words, kDeriveKeyMaterial);
  secure_wipe(words, sizeof words);
  secure_wipe(context_key.data(), context_key.size());
  return h;
}

// total_chunks counts the chunk being added, so it is at least 1; zero would never leave the loop.
// Chunk 1 is pushed, chunk 2 merges once, chunk 3 is pushed, and chunk 4 (binary 100) merges
// twice, leaving one value for all four. The stack thus holds one entry per set bit of the count.
void Blake3Hasher::add_chunk_cv(std::array<std::uint32_t, 8> cv, std::uint64_t total_chunks) {
  // Merge completed subtrees: one merge per trailing zero bit of the chunk count.
  while ((total_chunks & 1) == 0) {
    // The popped value covers earlier input, so it has to be the left child.
    --cv_stack_len_;
    cv = parent_output(cv_stack_[cv_stack_len_], cv, key_, flags_).chaining_value();
    total_chunks >>= 1;
  }
  cv_stack_[cv_stack_len_++] = cv;
}

void Blake3Hasher::update(std::string_view input) {
  update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
}

void Blake3Hasher::update(std::span<const std::uint8_t> input) {
  const std::uint8_t* p = input.data();
  std::size_t n = input.size();
  while (n > 0) {
    // A full chunk with more input after it is finished and pushed onto the stack.
    const std::size_t chunk_len = static_cast<std::size_t>(blocks_compressed_) * kBlockLen + block_len_;
    if (chunk_len == kChunkLen) {
      std::uint32_t block_words[16];
      words_from_le(block_.data(), block_words, 16);
      std::uint32_t out[16];
      // Compressed with the chunk's zero-based index; the counter is raised only afterwards,
      // because add_chunk_cv() wants the number of finished chunks.
      compress(chunk_cv_.data(), block_words, chunk_counter_, kBlockLen,
               flags_ | kChunkEnd | (blocks_compressed_ == 0 ? kChunkStart : 0), out);
      std::array<std::uint32_t, 8> cv;
      std::copy(out, out + 8, cv.begin());
      ++chunk_counter_;
      add_chunk_cv(cv, chunk_counter_);
      chunk_cv_ = key_;
      block_len_ = 0;
      blocks_compressed_ = 0;
      continue;
    }
    // A full block with more input after it is compressed into the chunk's chaining value.
    if (block_len_ == kBlockLen) {
      std::uint32_t block_words[16];
      words_from_le(block_.data(), block_words, 16);
      std::uint32_t out[16];
      compress(chunk_cv_.data(), block_words, chunk_counter_, kBlockLen,
               flags_ | (blocks_compressed_ == 0 ? kChunkStart : 0), out);
      std::copy(out, out + 8, chunk_cv_.begin());
      ++blocks_compressed_;
      block_len_ = 0;
    }
    // Takes only what fits in the block. A first update of 100 bytes stores 64, compresses them on
    // the next pass because more follows, and leaves 36 buffered.
    const std::size_t take = std::min<std::size_t>(kBlockLen - block_len_, n);
    std::memcpy(block_.data() + block_len_, p, take);
    block_len_ = static_cast<std::uint8_t>(block_len_ + take);
    p += take;
    n -= take;
  }
}

void Blake3Hasher::finalize(std::span<std::uint8_t> out) const {
  Output o;
  std::copy(chunk_cv_.begin(), chunk_cv_.end(), o.cv);
  // block_ may still hold bytes of an earlier block past block_len_, so only the valid part is
  // copied over zeros. Empty input becomes one all-zero block of length 0.
  std::uint8_t last[kBlockLen] = {};
  std::memcpy(last, block_.data(), block_len_);
  words_from_le(last, o.block, 16);
  o.counter = chunk_counter_;
  o.block_len = block_len_;
  o.flags = flags_ | kChunkEnd | (blocks_compressed_ == 0 ? kChunkStart : 0);
  // The top of the stack is the nearest subtree to the left, hence the downward order. For 2048
  // bytes the stack holds the first chunk and `o` the second, giving one parent; up to 1024 bytes
  // the chunk itself is the root.
  for (std::size_t i = cv_stack_len_; i > 0; --i) {
    o = parent_output(cv_stack_[i - 1], o.chaining_value(), key_, flags_);
  }
  o.root_bytes(out);
  secure_wipe(&o, sizeof o);
  secure_wipe(last, sizeof last);
}

std::array<std::uint8_t, kBlake3OutLen> Blake3Hasher::finalize() const {
  std::array<std::uint8_t, kBlake3OutLen> out;
  finalize(std::span<std::uint8_t>(out));
  return out;
}

std::array<std::uint8_t, kBlake3OutLen> blake3(std::span<const std::uint8_t> input) {
  Blake3Hasher h;
  h.update(input);
  return h.finalize();
}

std::array<std::uint8_t, kBlake3OutLen> blake3(std::string_view input) {
  Blake3Hasher h;
  h.update(input);
  return h.finalize();
}

}  // namespace vorl::crypto
