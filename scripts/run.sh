#!/usr/bin/env bash
# Installs what the wallet needs, builds it (Release, in build/) and starts it.
#   sudo ./scripts/run.sh            set up, build, run
#   ./scripts/run.sh --no-setup      build and run only (packages already installed)
# The window opens on the current display. As root, the web engine's sandbox cannot start in
# most containers; run.sh then starts the wallet as the user who called sudo, when there is one.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

setup=1
for arg in "$@"; do
  case "$arg" in
    --no-setup) setup=0 ;;
    *) echo "usage: run.sh [--no-setup]" >&2; exit 2 ;;
  esac
done

if [ "$setup" = 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "run.sh: the package set-up needs root (sudo ./scripts/run.sh), or pass --no-setup" >&2
    exit 1
  fi
  "$here/scripts/setup.sh"
fi

cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$here/build" --target vorlcoin-wallet -j"$(nproc)"

wallet="$here/build/vorlcoin-wallet"
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  # The wallet keeps its files in the user's own home, not root's.
  exec sudo -u "$SUDO_USER" --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY \
    "$wallet"
fi
exec "$wallet"
