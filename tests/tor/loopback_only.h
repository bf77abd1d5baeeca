// Tests that may start a real tor refuse to run unless this process sits in a network
// namespace whose only interface is loopback (as under the test command's `unshare -n`):
// there, tor cannot reach anything beyond this machine whatever it tries.
#pragma once

#include <net/if.h>

#include <string>

namespace vorl::test {

// Empty when the only network interface is "lo"; otherwise why not.
inline std::string loopback_only_problem() {
  struct if_nameindex* list = ::if_nameindex();
  if (list == nullptr) return "cannot list network interfaces";
  std::string others;
  bool has_lo = false;
  for (auto* i = list; i->if_index != 0 || i->if_name != nullptr; ++i) {
    std::string name = i->if_name;
    if (name == "lo") has_lo = true;
    else others += (others.empty() ? "" : ", ") + name;
  }
  ::if_freenameindex(list);
  if (!others.empty()) return "network interfaces besides loopback: " + others + " (run under `unshare -n`)";
  if (!has_lo) return "no loopback interface";
  return "";
}

}  // namespace vorl::test

// Fails the calling test (and returns from it) unless the namespace is loopback-only.
#define VORL_REQUIRE_LOOPBACK_ONLY()                                                         \
  do {                                                                                       \
    std::string vorl_problem_ = ::vorl::test::loopback_only_problem();                       \
    if (!vorl_problem_.empty()) FAIL() << "refusing to start a real tor: " << vorl_problem_; \
  } while (0)
