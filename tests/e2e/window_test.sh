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

if [ "${VORL_WINDOW_TEST_NETNS:-}" != 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "window_test: needs root for a loopback-only network namespace (unshare -n)" >&2
    exit 1
  fi
  exec unshare -n env VORL_WINDOW_TEST_NETNS=1 "$0" "$wallet" "$close_window" "$artefacts"
fi

ip link set lo up
if ip -o link show | grep -v ': lo:' | grep -q .; then
  echo "window_test: the namespace has interfaces besides loopback" >&2
  exit 1
fi

work="$(mktemp -d /tmp/vorl-window-XXXXXX)"
xvfb_pid=""
wallet_pid=""
cleanup() {
  # The wallet runs in a process group of its own, with its session bus and what that bus
  # started: end them all.
  [ -n "$wallet_pid" ] && kill -- "-$wallet_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "window_test: FAIL: $*" >&2
  for f in "$work"/*.out; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

# --- the X server -------------------------------------------------------------------------
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

# WebKit as root in a container: no bubblewrap sandbox, software rendering. These are the
# web engine's own switches, for this test only.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
export GDK_BACKEND=x11

# --- a shell that cannot start exits 101 -------------------------------------------------
set +e
env -u DISPLAY HOME="$work" "$wallet" >"$work/nodisplay.out" 2>&1
status=$?
set -e
[ "$status" -eq 101 ] || fail "without a display the wallet exited $status, not 101"
grep -q . "$work/nodisplay.out" || fail "without a display the wallet wrote no message"

# Screenshots window $1 once a second until four in a row are the same and differ from every
# picture named after $2; leaves the last in $2. Fails after 75 s.
settle() {
  local wid="$1" out="$2" prev="$work/prev.png" cur="$work/cur.png" same=0 seen other deadline
  shift 2
  rm -f "$prev"
  deadline=$((SECONDS + 75))
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 1
    import -window "$wid" "$cur" 2>/dev/null || continue
    if [ -s "$prev" ] && [ "$(compare -metric AE "$prev" "$cur" null: 2>&1 || true)" = 0 ]; then
      same=$((same + 1))
    else
      same=0
    fi
    cp "$cur" "$prev"
    [ "$same" -ge 3 ] || continue
    [ "$(identify -format %k "$cur")" -gt 16 ] || continue # not a blank, undrawn view
    seen=0
    for other in "$@"; do
      [ "$(compare -metric AE "$other" "$cur" null: 2>&1 || true)" = 0 ] && seen=1
    done
    [ "$seen" = 0 ] || continue
    cp "$cur" "$out"
    return 0
  done
  cp "$cur" "$out" 2>/dev/null || true
  return 1
}

# Runs one wallet with HOME $1 and XDG_DATA_HOME $2, checks its window, leaves its settled
# screenshot (unlike the pictures named after $3) in $3, and closes the window.
run_wallet() {
  local home="$1" data="$2" shot="$3" name wid geometry hints status
  shift 3
  name="$(basename "$shot" .png)"
  echo "window_test: $name: starting the wallet"
  mkdir -p "$home/.config/gtk-3.0"
  chmod 700 "$home"
  # A blinking caret would keep the screen from ever settling.
  printf '[Settings]\ngtk-cursor-blink = false\n' >"$home/.config/gtk-3.0/settings.ini"
  setsid env HOME="$home" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home" dbus-run-session -- "$wallet" >"$work/$name.out" 2>&1 &
  wallet_pid=$!

  wid=""
  local deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    wid="$(xdotool search --name '^Vorlcoin Wallet$' 2>/dev/null | head -n1 || true)"
    [ -n "$wid" ] && break
    kill -0 "$wallet_pid" 2>/dev/null || fail "$name: the wallet ended before its window appeared"
    sleep 0.1
  done
  [ -n "$wid" ] || fail "$name: no window titled \"Vorlcoin Wallet\""

  geometry="$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
  [ "$geometry" = "1200x800" ] || fail "$name: window is $geometry, not 1200x800"
  hints="$(xprop -id "$wid" WM_NORMAL_HINTS)"
  echo "$hints" | grep -q "minimum size: 950 by 650" || fail "$name: no 950 x 650 minimum size ($hints)"

  echo "window_test: $name: window $wid is 1200x800, minimum 950x650; waiting for the page"
  settle "$wid" "$shot" "$@" || fail "$name: the page never settled on its screen (last shot: $shot)"
  import -window root "$artefacts/$name-screen.png" 2>/dev/null || true

  # As a window manager's close button does.
  "$close_window" "$wid" || fail "$name: could not ask the window to close"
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
  kill -- "-$wallet_pid" 2>/dev/null || true # the accessibility bus, if the session bus started one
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
