#!/usr/bin/env bash
# Sets up, builds and runs every test of the wallet (Debian 12, as root).
#
# Every test runs inside a network namespace that has only loopback: a real tor (which the
# wallet and the Tor tests start) would contact public relays the moment it starts, and no
# test may reach beyond this machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

./scripts/setup.sh --with-fuzzing
# The C++ layout (.clang-format): a file laid out otherwise fails here, before any build.
./scripts/check-format.sh

jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
# The Debian packages of this build (stripped: the same code as the Release packages at -O2,
# which spares a third full compile) and the clean Debian 12 root their test installs them
# into (made once a machine, in /var/cache: the one step that reaches Debian's mirror); the
# test itself, label "package", runs offline with the others below.
VORL_PACKAGE_TEST_CACHE=/var/cache/vorlcoin-package-test ./scripts/package-test.sh --prepare-only build

# AddressSanitizer + UndefinedBehaviorSanitizer over the back end (the window is left out:
# WebKit's own processes are not instrumented).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORL_SANITIZE=ON -DVORL_BUILD_SHELL=OFF -DVORL_BUILD_UI=OFF
cmake --build build-asan -j"$jobs"

# Clang's thread-safety analysis (base/thread_annotations.h) over the whole back end and the
# stand-ins (vorl_fakes, which vorl_devnet links, and order_book_node): a member touched without
# the mutex that guards it fails this build. Unoptimised and without debug information: only the
# compiler's checks are wanted from it (about 7 CPU-minutes uncached).
CC=clang-19 CXX=clang++-19 cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG= \
  -DCMAKE_C_FLAGS_DEBUG= -DVORL_BUILD_SHELL=OFF -DVORL_BUILD_UI=OFF
cmake --build build-clang -j"$jobs" --target vorl_commands vorl-call vorl_devnet vorl_fakes order_book_node

export VORL_TESTVECTORS_DIR="${VORL_TESTVECTORS_DIR:-$root/../shared/testvectors}"
# Full stacks on allocation, so that the leak suppressions can see the frames they name.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"

# Runs "$@" in a network namespace of its own that has only loopback.
in_loopback_netns() {
  unshare --net -- bash -euo pipefail -c 'ip link set lo up; exec "$@"' in_loopback_netns "$@"
}

# Three lanes side by side, each in a namespace of its own, so that their fixed loopback ports
# (the bridge's 9150, the development network's 9950, the private Tor network's) never meet:
# the two builds' suites spend most of their time waiting on timers and peers rather than on the
# cores, and the page's tests and the fuzzing fill what they leave. Each lane's output is shown
# whole once it ends, in this order.
logs="$(mktemp -d /tmp/vorl-tests.XXXXXX)"
in_loopback_netns ctest --test-dir build --output-on-failure --timeout 900 >"$logs/1-build.log" 2>&1 &
lanes=("$!")
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  in_loopback_netns ctest --test-dir build-asan --output-on-failure --timeout 1800 >"$logs/2-build-asan.log" 2>&1 &
lanes+=("$!")
in_loopback_netns bash -euo pipefail -c '
  cd ui
  npm run lint
  npm run test:unit
  npm run build
  npm run test:e2e
  cd ..
  ./scripts/fuzz.sh 20
' >"$logs/3-page-and-fuzzing.log" 2>&1 &
lanes+=("$!")

status=0
names=(build build-asan page-and-fuzzing)
for i in 0 1 2; do
  if wait "${lanes[i]}"; then result=passed; else result=FAILED; status=1; fi
  cat "$logs/$((i + 1))-${names[i]}.log"
  echo "=== ${names[i]}: $result"
done
rm -rf "$logs"
exit "$status"
