#!/usr/bin/env bash
# The page in the real window: the built wallet under Xvfb, in a network namespace that has
# only loopback. A fresh wallet directory shows the onboarding; typing a password and pressing
# the create button makes a wallet, writes the vault and reaches the synchronisation screen
# (the node cannot be reached here, so the page stays there, retrying).
#   onboarding_window_test.sh WALLET ARTEFACT_DIR
# Screenshots are left in ARTEFACT_DIR.
set -euo pipefail

usage="usage: onboarding_window_test.sh WALLET ARTEFACT_DIR"
wallet="$(realpath "${1:?$usage}")"
artefacts="${2:?$usage}"
mkdir -p "$artefacts"
artefacts="$(realpath "$artefacts")"

if [ "${VORL_WINDOW_TEST_NETNS:-}" != 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "onboarding_window_test: needs root for a loopback-only network namespace (unshare -n)" >&2
    exit 1
  fi
  exec unshare -n env VORL_WINDOW_TEST_NETNS=1 "$0" "$wallet" "$artefacts"
fi

ip link set lo up
if ip -o link show | grep -v ': lo:' | grep -q .; then
  echo "onboarding_window_test: the namespace has interfaces besides loopback" >&2
  exit 1
fi

work="$(mktemp -d /tmp/vorl-onboarding-XXXXXX)"
xvfb_pid=""
wallet_pid=""
cleanup() {
  [ -n "$wallet_pid" ] && kill "$wallet_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "onboarding_window_test: FAIL: $*" >&2
  for f in "$work"/*.out; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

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

# WebKit as root in a container: no bubblewrap sandbox, software rendering (this test only).
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
export GDK_BACKEND=x11

# Screenshots window $1 until four shots in a row are the same, then leaves it in $2.
settle() {
  local wid="$1" out="$2" prev="$work/prev.png" cur="$work/cur.png" same=0
  rm -f "$prev"
  for _ in $(seq 90); do
    sleep 1
    import -window "$wid" "$cur" 2>/dev/null || continue
    if [ -s "$prev" ] && [ "$(compare -metric AE "$prev" "$cur" null: 2>&1 || true)" = 0 ]; then
      same=$((same + 1))
    else
      same=0
    fi
    cp "$cur" "$prev"
    [ "$same" -ge 3 ] || continue
    [ "$(identify -format %k "$cur")" -gt 16 ] || continue
    cp "$cur" "$out"
    return 0
  done
  return 1
}

home="$work/home"
data="$home/.local/share"
mkdir -p "$home"
chmod 700 "$home"
HOME="$home" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  XDG_RUNTIME_DIR="$home" dbus-run-session -- "$wallet" >"$work/wallet.out" 2>&1 &
wallet_pid=$!

wid=""
for _ in $(seq 600); do
  wid="$(xdotool search --name '^Vorlcoin Wallet$' 2>/dev/null | head -n1 || true)"
  [ -n "$wid" ] && break
  kill -0 "$wallet_pid" 2>/dev/null || fail "the wallet ended before its window appeared"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window titled \"Vorlcoin Wallet\""

settle "$wid" "$artefacts/onboarding.png" || fail "the onboarding never settled"

# A click on the empty top of the page gives the window the keyboard and leaves no field
# focused; the first Tab then lands on the password field, the first field of the page.
eval "$(xdotool getwindowgeometry --shell "$wid")"
# There is no window manager under Xvfb: the window is given the input focus directly, and the
# keys go through XTEST like a real keyboard's.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool mousemove --window "$wid" $((WIDTH / 2)) 20 click 1
sleep 0.5
xdotool key Tab
xdotool type --delay 30 'mot-de-passe-test'
# Tab to the phrase field (left empty: a new wallet), Tab to the button, Enter presses it.
xdotool key Tab Tab Return
import -window "$wid" "$artefacts/onboarding-typed.png" 2>/dev/null || true

vault="$data/VorlcoinWallet/.vorlcoin_vault"
for _ in $(seq 1200); do
  [ -s "$vault" ] && break
  kill -0 "$wallet_pid" 2>/dev/null || fail "the wallet ended while creating the wallet"
  sleep 0.1
done
if [ ! -s "$vault" ]; then
  import -window "$wid" "$artefacts/create-failed.png" 2>/dev/null || true
  fail "no vault was written after the create button (screen in $artefacts/create-failed.png)"
fi

# The syncing view spins, so it never settles: take it after the view had time to change.
sleep 3
import -window "$wid" "$artefacts/syncing.png" || fail "no screenshot of the syncing view"
d="$(compare -metric AE "$artefacts/onboarding.png" "$artefacts/syncing.png" null: 2>&1 || true)"
[ "$d" != 0 ] || fail "the screen did not change after the wallet was created"
kill -0 "$wallet_pid" 2>/dev/null || fail "the wallet ended on the syncing view"
echo "onboarding_window_test: 1 passed, 0 failed (screens in $artefacts)"
