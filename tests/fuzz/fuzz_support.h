// Shared by the fuzz targets: a property that fails stops the run with the input saved, as a
// crash would (libFuzzer keeps the input that aborted).
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include <pthread.h>

#define FUZZ_CHECK(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

inline std::string_view fuzz_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// libFuzzer's -timeout watch is a SIGALRM every timeout/2 + 1 seconds. Landing on the fuzzing
// thread while it blocks in accept, connect, send or poll, it ends that call with EINTR, which
// the socket targets would report as a finding. Call once, after any threads that should take
// the alarm instead (the runtime's) have started: the watch still fires, on one of them.
inline void keep_fuzz_alarm_off_this_thread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGALRM);
  FUZZ_CHECK(pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0);
}
