#!/usr/bin/env bash
# The clean Debian 12 that the package test installs into, made once and kept in CACHE_DIR:
#   prepare_root.sh CACHE_DIR DEB...
# - CACHE_DIR/bookworm-minbase.tar: a minimal Debian 12 root (debootstrap --variant=minbase)
#   with its package lists, an ordinary user "tester" and no service allowed to start;
# - CACHE_DIR/archives/: every Debian package that apt needs to install DEB... into that root,
#   so that the test itself installs offline, inside its loopback-only network namespace.
# The root is made when missing (or once more when its lists no longer match the mirror), the
# packages fetched when the root is new or the packages' dependencies changed: a rerun sends
# nothing. This is the one step that reaches Debian's mirror (and nothing else); it starts no
# program of ours.
set -euo pipefail
usage="usage: prepare_root.sh CACHE_DIR DEB..."
cache="${1:?$usage}"
shift
[ "$#" -gt 0 ] || { echo "$usage" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "prepare_root.sh: needs root (debootstrap, chroot)" >&2; exit 1; }
mirror="${VORL_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
mkdir -p "$cache/archives/partial"
cache="$(realpath "$cache")"
debs=()
for d in "$@"; do debs+=("$(realpath "$d")"); done

base="$cache/bookworm-minbase.tar"
made_root=0
make_root() {
  local start=$SECONDS tmp
  tmp="$(mktemp -d "$cache/root.XXXXXX")"
  # shellcheck disable=SC2064 # the folder of this call
  trap "rm -rf '$tmp'" EXIT
  debootstrap --variant=minbase --cache-dir="$cache/archives" bookworm "$tmp" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 30 "$cache/debootstrap.log" >&2; exit 1; }
  # The suites a Debian 12 user has (the libraries the build linked may be newer than 12.0's).
  cat >"$tmp/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
SOURCES
  # A chroot has no init: maintainer scripts (tor's) must not start services here.
  printf '#!/bin/sh\nexit 101\n' >"$tmp/usr/sbin/policy-rc.d"
  chmod 755 "$tmp/usr/sbin/policy-rc.d"
  # Nothing in the test needs fsync'd unpacking, and the package cache is ours to keep.
  printf 'DPkg::Options { "--force-unsafe-io"; };\nAPT::Keep-Downloaded-Packages "true";\n' \
    >"$tmp/etc/apt/apt.conf.d/90test-root"
  chroot "$tmp" apt-get update -q >"$cache/apt-update.log" 2>&1 || { cat "$cache/apt-update.log" >&2; exit 1; }
  chroot "$tmp" useradd --create-home --uid 1000 --shell /bin/bash tester
  chroot "$tmp" apt-get clean
  chmod 755 "$tmp"
  tar -C "$tmp" -cf "$base.part" .
  mv "$base.part" "$base"
  rm -rf "$tmp"
  trap - EXIT
  made_root=1
  # New lists name other versions than the packages fetched with the old ones.
  rm -f "$cache/archives.key"
  echo "prepare_root.sh: Debian 12 minimal root made in $((SECONDS - start)) s ($base)"
}
[ -s "$base" ] || make_root

# What apt must fetch depends only on the packages' relations: fetched again when they change.
key="$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Package Depends Pre-Depends; done | sha256sum | cut -d' ' -f1)"
# The root's package lists may be older than the mirror (a point release removes the versions
# they name): when the fetch fails with a root made earlier, the root is made again, once.
fetch() {
  local tmp status=0
  tmp="$(mktemp -d "$cache/root.XXXXXX")"
  tar -C "$tmp" -xf "$base"
  mkdir -p "$tmp/tmp/debs"
  cp "${debs[@]}" "$tmp/tmp/debs/"
  # In a mount namespace of its own: the cache's bind mount ends with it.
  unshare --mount --propagation private -- bash -euo pipefail -c '
    mount --bind "$1/archives" "$2/var/cache/apt/archives"
    chroot "$2" sh -c "apt-get install -q -y --no-install-recommends --download-only /tmp/debs/*.deb"
  ' _ "$cache" "$tmp" >"$cache/download.log" 2>&1 || status=$?
  rm -rf "$tmp"
  return "$status"
}
if [ "$(cat "$cache/archives.key" 2>/dev/null)" != "$key" ]; then
  start=$SECONDS
  if ! fetch; then
    if [ "$made_root" = 1 ]; then
      tail -n 30 "$cache/download.log" >&2
      exit 1
    fi
    echo "prepare_root.sh: fetching failed with the cached root; making it again"
    rm -f "$base"
    make_root
    fetch || { tail -n 30 "$cache/download.log" >&2; exit 1; }
  fi
  echo "$key" >"$cache/archives.key"
  echo "prepare_root.sh: dependencies fetched in $((SECONDS - start)) s ($(find "$cache/archives" -name '*.deb' | wc -l) packages)"
fi
