// Kills a writer at random points: a child process runs a write over and over, the parent ends
// it with SIGKILL after a delay drawn from a seeded generator (the same points on every run),
// then checks what the files hold. The delay is the point of the test, not a synchronisation:
// whatever instant the kill lands on, the check must pass.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace vorl::test {

// Kills per test: 200 in the normal build. Under AddressSanitizer every fork copies the page
// tables of its shadow memory and every allocation records its full stack (as the test script
// asks), which makes each round tens of times dearer; the full count runs in the normal build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kKillRounds = 40;
#else
inline constexpr int kKillRounds = 200;
#endif

// The shortest window the kill instants are drawn from. A forked child's first write is slower
// than the parent's measured one (its pages are copied as it touches them, and one fsync can
// take a millisecond on its own); under AddressSanitizer its shadow memory faults in page by
// page too, so its first write takes milliseconds. A narrower window kills every child before
// any write finishes, and the test then sees nothing happen.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::microseconds kMinKillWindow{30000};
#else
inline constexpr std::chrono::microseconds kMinKillWindow{5000};
#endif

struct KillStats {
  int kills = 0;            // children ended by SIGKILL (each while writing)
  std::chrono::milliseconds elapsed{0};
};

// `rounds` times: fork a child that calls `write_once(round)` until killed (a call that returns
// false ends the child with status 1, which fails the test: a write tripped on what an earlier
// kill left); once the child says it is about to start (a byte on a pipe, so that the time a
// fork takes is not part of the window), wait a delay drawn uniformly from [0, max_delay];
// SIGKILL it; reap it; call `check(round)` in the parent. Stops at the first round whose check
// adds a failure.
inline KillStats kill_at_random_points(int rounds, std::chrono::microseconds max_delay, std::uint32_t seed,
                                       const std::function<bool(int)>& write_once,
                                       const std::function<void(int)>& check) {
  KillStats stats;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<long> delay_us(0, max_delay.count());
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    const pid_t parent = ::getpid();
    int ready[2];
    if (::pipe(ready) != 0) {
      ADD_FAILURE() << "pipe failed";
      break;
    }
    const pid_t child = ::fork();
    if (child < 0) {
      ADD_FAILURE() << "fork failed";
      break;
    }
    if (child == 0) {
      // Never outlive a parent that died part-way.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(2);
      ::close(ready[0]);
      const char go = 1;
      if (::write(ready[1], &go, 1) != 1) ::_exit(2);
      ::close(ready[1]);
      for (;;) {
        if (!write_once(round)) ::_exit(1);
      }
    }
    ::close(ready[1]);
    char go = 0;
    while (::read(ready[0], &go, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    const long us = delay_us(rng);
    timespec ts{static_cast<time_t>(us / 1000000), (us % 1000000) * 1000};
    while (::nanosleep(&ts, &ts) != 0) {
    }
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      ADD_FAILURE() << "round " << round << ": the writer stopped by itself (status " << status
                    << "): a write failed after an earlier kill";
      break;
    }
    ++stats.kills;
    check(round);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "after the kill of round " << round;
      break;
    }
  }
  stats.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return stats;
}

}  // namespace vorl::test
