#!/usr/bin/env bash
# The real window: the built wallet under Xvfb, in a network namespace that has only loopback
# (the wallet may start tor; nothing may leave this machine).
#   window_test.sh WALLET CLOSE_WINDOW ARTEFACT_DIR
# Checks: the window "Vorlcoin Wallet" appears at 1200 x 800 with a 950 x 650 minimum, the
# embedded page loads and its calls round-trip through the command bridge, closing the window
# ends the process with status 0, and a shell that cannot open its display exits 101.
# The bridge is seen from outside, through what the page shows after its start-up call
# vault_exists: where the wallet directory cannot be made the call fails and the page stays on
# its loading screen; without a vault it shows the onboarding, with one the unlock view. The
# three settled screens must all differ. Screenshots are left in ARTEFACT_DIR.
set -euo pipefail
[ -n "${VORL_WINDOW_TEST_TRACE:-}" ] && set -x

usage="usage: window_test.sh WALLET CLOSE_WINDOW ARTEFACT_DIR"
wallet="$(realpath "${1:?$usage}")"
close_window="$(realpath "${2:?$usage}")"
artefacts="${3:?$usage}"
mkdir -p "$artefacts"
artefacts="$(realpath "$artefacts")"

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/lib.sh"
e2e_enter_netns window_test "$wallet" "$close_window" "$artefacts"
e2e_begin vorl-window
wallet_pid=""
e2e_start_display

# --- a shell that cannot start exits 101 -------------------------------------------------
set +e
env -u DISPLAY HOME="$work" "$wallet" >"$work/nodisplay.out" 2>&1
status=$?
set -e
[ "$status" -eq 101 ] || fail "without a display the wallet exited $status, not 101"
grep -q . "$work/nodisplay.out" || fail "without a display the wallet wrote no message"

# Runs one wallet with HOME $1 and XDG_DATA_HOME $2, checks its window, leaves its settled
# screenshot (unlike the pictures named after $3) in $3, and closes the window.
run_wallet() {
  local home="$1" data="$2" shot="$3" name geometry hints status
  shift 3
  name="$(basename "$shot" .png)"
  echo "window_test: $name: starting the wallet"
  e2e_start_wallet "$wallet" "$home" "$data" "$work/$name.out"
  e2e_wait_window "$name: "

  geometry="$(timeout 10 xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
  [ "$geometry" = "1200x800" ] || fail "$name: window is $geometry, not 1200x800"
  hints="$(timeout 10 xprop -id "$wid" WM_NORMAL_HINTS || true)"
  echo "$hints" | grep -q "minimum size: 950 by 650" || fail "$name: no 950 x 650 minimum size ($hints)"

  echo "window_test: $name: window $wid is 1200x800, minimum 950x650; waiting for the page"
  e2e_settle "$wid" "$shot" 75 "$@" || fail "$name: the page never settled on its screen (last shot: $shot)"
  timeout 10 import -window root "$artefacts/$name-screen.png" 2>/dev/null || true

  # As a window manager's close button does.
  timeout 10 "$close_window" "$wid" || fail "$name: could not ask the window to close"
  for _ in $(seq 100); do
    kill -0 "$wallet_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$wallet_pid" 2>/dev/null; then
    fail "$name: the process did not end when its window was closed"
  fi
  set +e
  wait "$wallet_pid"
  status=$?
  set -e
  e2e_end_group "$wallet_pid" # the session bus, and what it started
  wallet_pid=""
  [ "$status" -eq 0 ] || fail "$name: the wallet exited $status after its window was closed"
}

# The wallet directory cannot be made under a plain file: vault_exists answers an error.
broken="$work/broken"
mkdir -p "$broken"
touch "$broken/not-a-dir"
run_wallet "$broken" "$broken/not-a-dir/share" "$artefacts/loading.png"

run_wallet "$work/fresh" "$work/fresh/.local/share" "$artefacts/onboarding.png" "$artefacts/loading.png"

returning="$work/returning"
mkdir -p "$returning/.local/share/VorlcoinWallet"
printf '{}' >"$returning/.local/share/VorlcoinWallet/.vorlcoin_vault"
run_wallet "$returning" "$returning/.local/share" "$artefacts/unlock.png" "$artefacts/loading.png" \
  "$artefacts/onboarding.png"

for pair in "loading unlock" "onboarding unlock" "loading onboarding"; do
  set -- $pair
  d="$(compare -metric AE "$artefacts/$1.png" "$artefacts/$2.png" null: 2>&1 || true)"
  [ "$d" != 0 ] || fail "the $1 and $2 screens are the same: the bridge did not answer"
done
echo "window_test: 1 passed, 0 failed (screens in $artefacts)"
