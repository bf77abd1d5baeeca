#!/usr/bin/env bash
# The check that no code decides by an error's text: it names every planted comparison (and
# only those lines) and fails, and it accepts code that decides by kind.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
check="$here/../../scripts/check-error-text-comparisons.sh"

if out="$("$check" "$here/fixtures/planted" 2>&1)"; then
  echo "the check passed over planted comparisons:"; echo "$out"; exit 1
fi
named="$(grep -oE 'planted\.cpp:[0-9]+:' <<<"$out" | sort -u | wc -l)"
expected="$(grep -c '// planted [0-9]' "$here/fixtures/planted/planted.cpp")"
if [[ "$named" != "$expected" ]]; then
  echo "the check named $named of the $expected planted lines:"; echo "$out"; exit 1
fi
while IFS= read -r line; do
  n="${line#*planted.cpp:}"; n="${n%%:*}"
  sed -n "${n}p" "$here/fixtures/planted/planted.cpp" | grep -q '// planted [0-9]' ||
    { echo "the check named an unplanted line: $line"; exit 1; }
done < <(grep -E 'planted\.cpp:[0-9]+:' <<<"$out")

if ! out="$("$check" "$here/fixtures/clean" 2>&1)"; then
  echo "the check refused code that decides by kind:"; echo "$out"; exit 1
fi
echo "the check names all $expected planted comparisons and accepts decisions by kind"
