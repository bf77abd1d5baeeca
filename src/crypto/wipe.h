// Wiping secrets from memory in a way the optimiser cannot remove.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorl::crypto {

// Overwrites `len` bytes at `p` with zeros; never elided by the compiler.
void secure_wipe(void* p, std::size_t len) noexcept;

inline void secure_wipe(std::string& s) noexcept { secure_wipe(s.data(), s.size()); }
template <class T>
inline void secure_wipe(std::vector<T>& v) noexcept {
  secure_wipe(v.data(), v.size() * sizeof(T));
}

// A byte buffer for key material: it wipes its contents when destroyed or reassigned.
// Like std::vector it is not synchronised.
class SecureBytes {
 public:
  SecureBytes() = default;
  explicit SecureBytes(std::size_t n) : bytes_(n) {}
  SecureBytes(const std::uint8_t* p, std::size_t n) : bytes_(p, p + n) {}
  explicit SecureBytes(std::vector<std::uint8_t>&& v) : bytes_(std::move(v)) {}
  SecureBytes(const SecureBytes& o) : bytes_(o.bytes_) {}
  SecureBytes(SecureBytes&& o) noexcept : bytes_(std::move(o.bytes_)) {}
  SecureBytes& operator=(const SecureBytes& o) {
    if (this != &o) {
      wipe();
      bytes_ = o.bytes_;
    }
    return *this;
  }
  SecureBytes& operator=(SecureBytes&& o) noexcept {
    if (this != &o) {
      wipe();
      bytes_ = std::move(o.bytes_);
    }
    return *this;
  }
  ~SecureBytes() { wipe(); }

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  std::uint8_t& operator[](std::size_t i) noexcept { return bytes_[i]; }
  const std::uint8_t& operator[](std::size_t i) const noexcept { return bytes_[i]; }
  auto begin() noexcept { return bytes_.begin(); }
  auto end() noexcept { return bytes_.end(); }
  auto begin() const noexcept { return bytes_.begin(); }
  auto end() const noexcept { return bytes_.end(); }
  // Resizing may move the bytes: the old storage is wiped first.
  void resize(std::size_t n) {
    std::vector<std::uint8_t> next(n);
    for (std::size_t i = 0; i < n && i < bytes_.size(); ++i) next[i] = bytes_[i];
    wipe();
    bytes_ = std::move(next);
  }

 private:
  void wipe() noexcept { secure_wipe(bytes_.data(), bytes_.size()); }
  std::vector<std::uint8_t> bytes_;
};

// Wipes a string holding a secret when it goes out of scope.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& s) : s_(s) {}
  ~WipeOnExit() { secure_wipe(s_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& s_;
};

}  // namespace vorl::crypto
