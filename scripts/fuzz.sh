#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each one from its seed corpus for a fixed time; reports the runs each target made. A crash, a
# leak or a failed property stops with the input kept in the work folder.
#
#   scripts/fuzz.sh [SECONDS-PER-TARGET]     (default 25)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${1:-25}"

CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORL_FUZZ=ON \
  -DVORL_BUILD_SHELL=OFF -DVORL_BUILD_UI=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzzers

work="$(mktemp -d /tmp/vorl-fuzz.XXXXXX)"
echo "fuzzing ${seconds} s per target; inputs and findings in $work"
status=0
for exe in build-fuzz/fuzz_*; do
  name="${exe##*/fuzz_}"
  mkdir -p "$work/$name/corpus"
  cp -r "tests/fuzz/corpus/$name/." "$work/$name/corpus/"
  # The readers log what they refuse on standard output: closed, or it would be most of the time.
  if (cd "$work/$name" && "$root/$exe" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
        -close_fd_mask=1 -print_final_stats=1 corpus >log 2>&1); then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name/log")"
    printf '%-18s %10s runs  ok\n' "$name" "$runs"
  else
    printf '%-18s FAILED (see %s)\n' "$name" "$work/$name/log"
    tail -n 40 "$work/$name/log"
    status=1
  fi
done
exit "$status"
