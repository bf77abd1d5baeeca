#!/usr/bin/env bash
# Fails, naming each line, where code decides by an error's text: compares it (==, !=, <=>),
# searches it (find, rfind, starts_with, ends_with, contains, compare, substr), or does either
# to a kind's table text (message()). Code decides by the error's kind (Error::is, kind());
# the text is only shown. Error has no comparison with a text, so most such code does not even
# compile; this catches what goes through .text() or message().
#
#   scripts/check-error-text-comparisons.sh [FOLDER...]   (default: src tools bench)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if (($# == 0)); then
  set -- "$root/src" "$root/tools" "$root/bench"
fi

# An error's text: r.error(), r->error(), r.error().text(), e.text() of an Error, a kind's
# message().
text='(\.|->)error\(\)(\.text\(\))?|\.text\(\)|\.message\(\)'
search='\.(find|rfind|starts_with|ends_with|contains|compare|substr|find_first_of|find_last_of)[[:space:]]*\('
patterns=(
  "(${text})[[:space:]]*(==|!=|<=>)"
  "(==|!=|<=>)[[:space:]]*[A-Za-z_][A-Za-z0-9_:]*(\\.|->)(error\\(\\)(\\.text\\(\\))?|text\\(\\)|message\\(\\))"
  "(${text})${search}"
)

found=0
for p in "${patterns[@]}"; do
  if grep -rnE --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' -- "$p" "$@"; then
    found=1
  fi
done
if ((found)); then
  echo "error: the lines above decide by an error's text; decide by its kind (Error::is, kind())" >&2
  exit 1
fi
