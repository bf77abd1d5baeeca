#!/usr/bin/env bash
# Installs what the wallet needs, builds it and starts it.
#   sudo ./scripts/run.sh            set up, build, and start the development network on this
#                                    machine with the wallet window on it (offline)
#   sudo ./scripts/run.sh --tor      set up, build (Release, in build/) and start the production
#                                    wallet, which reaches the real node over Tor
#   --no-setup                       with either: build and run only (packages already installed)
# The development wallet (CMake preset "devnet", in build-devnet/) keeps its vault in
# VorlcoinWalletDevnet, never in the real wallet's folder; the network keeps its chain in
# $XDG_DATA_HOME/vorl-devnet (else ~/.local/share/vorl-devnet) and stops when the window closes.
# The window opens on the current display. As root, the web engine's sandbox cannot start in
# most containers; run.sh then starts the wallet (and the network) as the user who called sudo,
# when there is one.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

setup=1
tor=0
for arg in "$@"; do
  case "$arg" in
    --no-setup) setup=0 ;;
    --tor) tor=1 ;;
    *) echo "usage: run.sh [--tor] [--no-setup]" >&2; exit 2 ;;
  esac
done

if [ "$setup" = 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "run.sh: the package set-up needs root (sudo ./scripts/run.sh), or pass --no-setup" >&2
    exit 1
  fi
  "$here/scripts/setup.sh"
fi

# The wallet keeps its files in the user's own home, not root's.
as_user=()
user_home="$HOME"
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  as_user=(sudo -u "$SUDO_USER" --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY)
  user_home="$(getent passwd "$SUDO_USER" | cut -d: -f6)"
fi

if [ "$tor" = 1 ]; then
  cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$here/build" --target vorlcoin-wallet -j"$(nproc)"
  exec "${as_user[@]}" "$here/build/vorlcoin-wallet"
fi

# --- The development network and the wallet on it ------------------------------------------
(cd "$here" && cmake --preset devnet)
cmake --build "$here/build-devnet" --target vorlcoin-wallet vorl-devnet -j"$(nproc)"

if [ "${#as_user[@]}" -gt 0 ]; then
  data="$user_home/.local/share/vorl-devnet"
else
  data="${XDG_DATA_HOME:-$user_home/.local/share}/vorl-devnet"
  case "$data" in /*) ;; *) data="$user_home/.local/share/vorl-devnet" ;; esac
fi
# Opened by this shell, so root's private folder is fine for the user's programs too.
log="$(mktemp -d "${TMPDIR:-/tmp}/vorl-run-XXXXXX")"
"${as_user[@]}" mkdir -p "$data"

devnet_pid=""
stop_devnet() {
  if [ -n "$devnet_pid" ] && kill -0 "$devnet_pid" 2>/dev/null; then
    kill -TERM "$devnet_pid" 2>/dev/null || true
    wait "$devnet_pid" 2>/dev/null || true
    echo "run.sh: development network stopped (its chain stays in $data)"
  fi
  devnet_pid=""
  rm -rf "$log"
}
trap stop_devnet EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The wallet built by the preset expects the network's SOCKS stand-in on port 9950.
"${as_user[@]}" "$here/build-devnet/vorl-devnet" --data "$data" --socks-port 9950 \
  >"$log/devnet.out" 2>"$log/devnet.err" &
devnet_pid=$!
for _ in $(seq 300); do
  [ -s "$log/devnet.out" ] && break
  kill -0 "$devnet_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$log/devnet.out" ]; then
  echo "run.sh: the development network did not start:" >&2
  cat "$log/devnet.err" >&2
  exit 1
fi
line="$(head -n1 "$log/devnet.out")"
host="$(echo "$line" | sed -n 's/.*"node_host":"\([^"]*\)".*/\1/p')"
cat <<EOF
run.sh: development network running (on this machine only): $line
  chain:   $data
  wallet:  its vault in $(dirname "$data")/VorlcoinWalletDevnet (the real wallet's folder is left alone)
  mine for VORL_ADDRESS (a block at once, then one every 10 s; Ctrl-C stops; coins spendable 3 blocks later):
    $here/build-devnet/vorl-devnet 8001 VORL_ADDRESS $host:8000 --live --data $data
  or 5 blocks at once, with curl:
    curl --socks5-hostname 127.0.0.1:9950 -d '{"blocks":5,"address":"VORL_ADDRESS"}' http://$host:8100/dev/mine
  fund a Bitcoin testnet address:
    curl --socks5-hostname 127.0.0.1:9950 -d '{"address":"tb1...","sats":100000}' http://$host:8100/dev/btc/fund
  the network stops when the wallet's window closes.
EOF

status=0
"${as_user[@]}" "$here/build-devnet/vorlcoin-wallet" || status=$?
exit "$status"
