#!/usr/bin/env bash
# Builds the Debian packages and proves them on a clean Debian 12 (as root; takes minutes):
#   ./scripts/package-test.sh [--prepare-only] [BUILD_DIR]
# BUILD_DIR (default build/, configured as the Release build when it does not exist yet) gets
# vorlcoin-wallet_<version>_amd64.deb and vorlcoin-devnet_<version>_amd64.deb (target
# package), and BUILD_DIR/package-test-cache a minimal Debian 12 root and the Debian packages
# apt needs for them (fetched from Debian's mirror the first time and when the packages'
# dependencies change: the only step that uses the network). The test (ctest label
# "package") then installs, runs and purges them in a fresh copy of that root, inside a
# network namespace with only loopback; --prepare-only stops before it.
# With VORL_PACKAGE_TEST_CACHE=DIR the cache is DIR instead (BUILD_DIR/package-test-cache
# then points to it), shared by every build folder and clone on the machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

prepare_only=0
if [ "${1:-}" = "--prepare-only" ]; then
  prepare_only=1
  shift
fi
build="${1:-$root/build}"
[ "$#" -le 1 ] || { echo "usage: package-test.sh [--prepare-only] [BUILD_DIR]" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "package-test.sh: needs root (debootstrap, chroot, network namespaces)" >&2
  exit 1
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target package -j"$(nproc)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
debs=("$build/vorlcoin-wallet_${version}_amd64.deb" "$build/vorlcoin-devnet_${version}_amd64.deb")
if [ -n "${VORL_PACKAGE_TEST_CACHE:-}" ]; then
  mkdir -p "$VORL_PACKAGE_TEST_CACHE"
  rm -rf "$build/package-test-cache"
  ln -s "$(realpath "$VORL_PACKAGE_TEST_CACHE")" "$build/package-test-cache"
fi
"$root/tests/package/prepare_root.sh" "$build/package-test-cache" "${debs[@]}"
[ "$prepare_only" = 1 ] && exit 0

exec unshare --net -- bash -euo pipefail -c '
  ip link set lo up
  ctest --test-dir "$1" -L package --output-on-failure
' _ "$build"
