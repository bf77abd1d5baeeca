// Every block the C++ heap gives back is zeroed before it is freed, in every program that holds
// keys (the wallet, vorl-call and the tests of the whole registry link this file).
//
// The page's call texts, the parsed arguments and every copy of them, the JSON reader's
// buffers, the decrypted key record read from the vault, the reply texts: all of them live in
// std::string, std::vector and JSON nodes whose storage comes from operator new. Wiping each
// by hand at every place a library copies, grows or drops a buffer (a string that grows leaves
// its old buffer behind) cannot be made complete; wiping at the one place all of them end can.
// The cost is one memset of each freed block, small beside the work that filled it: parsing
// the node's chain answer (20,000 outputs) takes about a fifth longer, a few per cent of a
// balance scan with its trial openings.
//
// Memory from malloc in C libraries (OpenSSL, GLib) is not covered here: OpenSSL cleanses its
// own key material, and the one GLib string that carries a page call is wiped where it is
// freed (page_bridge.cpp).
// Under AddressSanitizer the sanitizer's own operators stay: replacing them would hide the
// new/delete mismatches it reports, and its quarantine keeps freed blocks out of reuse anyway.
#if !defined(__SANITIZE_ADDRESS__)

#include <malloc.h>
#include <string.h>

#include <cstdlib>
#include <new>

namespace {

void* allocate(std::size_t n) {
  if (n == 0) n = 1;
  for (;;) {
    if (void* p = std::malloc(n)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate_aligned(std::size_t n, std::align_val_t alignment) {
  const auto a = static_cast<std::size_t>(alignment);
  if (n == 0) n = 1;
  for (;;) {
    void* p = nullptr;
    if (::posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, n) == 0) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// The whole usable block, not only what was asked for: a string's spare capacity held its
// earlier contents too.
void release(void* p) noexcept {
  if (p == nullptr) return;
  ::explicit_bzero(p, ::malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(n, a);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

#endif  // !__SANITIZE_ADDRESS__
