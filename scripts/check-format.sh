#!/usr/bin/env bash
# Checks that the C++ sources are laid out as .clang-format says: lists each file that
# clang-format would change, with the number of its lines that would change, and fails if there
# is one. With --fix, formats those files in place instead (a formatting-only change).
#
#   scripts/check-format.sh [--fix]      (CLANG_FORMAT overrides the program, clang-format-19)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
format="${CLANG_FORMAT:-clang-format-19}"
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format not found (Debian package clang-format-19)" >&2
  exit 2
fi

# Every C++ file git tracks (the configured template bip39_french_text.cpp.in is no C++ yet).
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')

if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$format" -i --style=file
  exit 0
fi

# One line per file that would change: "LINES FILE".
changes="$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -I{} bash -c '
  n="$(diff -- "$1" <("$0" --style=file -- "$1") | grep -c "^<" || true)"
  if [ "$n" -gt 0 ]; then echo "$n $1"; fi' "$format" {} | sort -k2)"
if [ -z "$changes" ]; then
  echo "check-format: ${#files[@]} files formatted as .clang-format says"
  exit 0
fi
echo "$changes"
echo "$changes" | awk -v all="${#files[@]}" '{ lines += $1 } END {
  printf "check-format: %d of %d files, %d lines would change (scripts/check-format.sh --fix)\n", NR, all, lines }'
exit 1
