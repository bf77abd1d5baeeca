#include "base/large_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace vorl {
namespace {

constexpr std::size_t kHugePage = 2u * 1024 * 1024;
constexpr std::size_t kFirstLargeCapacity = 1u * 1024 * 1024;

// Only the 2 MiB-aligned middle of the buffer can be a huge page; the ends stay small pages.
void advise_huge_pages(char* data, std::size_t size) {
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~std::uintptr_t{kHugePage - 1};
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

void reserve_for_append(std::string& text, std::size_t more) {
  if (text.capacity() - text.size() >= more) return;
  const std::size_t wanted = std::max({text.size() + more, text.capacity() * 2, kFirstLargeCapacity});
  std::string next;
  next.reserve(wanted);
  // reserve() leaves the new buffer untouched, so the advice comes before its first fault.
  advise_huge_pages(next.data(), next.capacity());
  next.append(text);
  text.swap(next);
}

}  // namespace vorl
