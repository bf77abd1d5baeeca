#!/usr/bin/env bash
# Installs everything the build, the wallet and the tests need on Debian 12 (run as root).
#   --with-fuzzing   also clang and its libFuzzer runtime (scripts/fuzz.sh; the tests use it)
#                    and clang-format (scripts/check-format.sh)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  build-essential cmake pkg-config git ca-certificates \
  libgtk-3-dev libwebkit2gtk-4.1-dev \
  libasio-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev \
  libsecp256k1-dev libutf8proc-dev libbrotli-dev brotli \
  tor obfs4proxy iproute2 procps xdg-utils openssl curl jq bc \
  googletest libgtest-dev libgmock-dev libbenchmark-dev valgrind \
  xvfb xauth xdotool x11-utils imagemagick dbus-x11 \
  chromium chromium-driver fonts-noto-color-emoji \
  librsvg2-bin debootstrap lintian desktop-file-utils appstream
if [ "${1:-}" = "--with-fuzzing" ]; then
  # Debian 12's default clang (14) cannot compile libstdc++ 12's <expected>; 19 can.
  apt-get install -y --no-install-recommends clang-19 libclang-rt-19-dev clang-format-19
fi

# Node.js: keep the machine's own (Node 20 with npm) when there is one.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  apt-get install -y --no-install-recommends nodejs npm
fi

if [ -f "$here/ui/package-lock.json" ]; then
  (cd "$here/ui" && npm ci --no-audit --no-fund)
fi
