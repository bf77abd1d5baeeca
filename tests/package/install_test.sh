#!/usr/bin/env bash
# The Debian packages on a clean Debian 12: installed by apt into a fresh minimal root (made by
# prepare_root.sh), used there by an ordinary user, then purged. Everything runs in a
# loopback-only network namespace: apt installs from the prepared package cache alone, and the
# wallet (which starts tor) cannot reach beyond the machine.
#   install_test.sh CACHE_DIR CLOSE_WINDOW ARTEFACT_DIR WALLET_DEB DEVNET_DEB
# Checks: apt installs the wallet's package with the dependencies it declares (no recommends);
# the desktop entries pass desktop-file-validate, the metadata appstreamcli validate and the
# packages lintian (no error); the installed vorl-call answers get_version with the package's
# version; the desktop entry's command opens the window with the page loaded (the onboarding:
# the page's first call made the user's wallet folder) and closing it exits 0; the development
# package's entry opens its own wallet beside its network, and both end with the window;
# each window's class is its entry's StartupWMClass (how desktops match windows to entries);
# apt-get purge then leaves no file of either package (the user's home excepted).
# Screenshots and logs are left in ARTEFACT_DIR. Exits 77 (skipped) when the root or the
# packages are missing: ./scripts/package-test.sh makes them.
set -euo pipefail

usage="usage: install_test.sh CACHE_DIR CLOSE_WINDOW ARTEFACT_DIR WALLET_DEB DEVNET_DEB"
[ "$#" -eq 5 ] || { echo "$usage" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "package_install_test: needs root (chroot, mounts, a network namespace)" >&2
  exit 1
fi
for f in "$1/bookworm-minbase.tar" "$4" "$5"; do
  if [ ! -s "$f" ]; then
    echo "package_install_test: SKIPPED: no $f (./scripts/package-test.sh builds the packages and the root)"
    exit 77
  fi
done
cache="$(realpath "$1")"
close_window="$(realpath "$2")"
mkdir -p "$3"
artefacts="$(realpath "$3")"
wallet_deb="$(realpath "$4")"
devnet_deb="$(realpath "$5")"
rm -f "$artefacts"/*.png "$artefacts"/*.log

# A mount namespace of its own (the root's mounts end with the test) and a network namespace
# with loopback only, entered together.
if [ "${VORL_PACKAGE_TEST_NS:-}" != 1 ]; then
  exec unshare --mount --propagation private --net \
    env VORL_PACKAGE_TEST_NS=1 VORL_WINDOW_TEST_NETNS=1 "$0" "$@"
fi
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../e2e/lib.sh"
e2e_enter_netns package_install_test "$@"
e2e_begin vorl-package
root="$work/root"
# The root holds mounts: processes end first, then the mounts, and the removal never crosses
# into a mounted folder.
package_teardown() {
  local i
  for ((i = ${#e2e_groups[@]} - 1; i >= 0; i--)); do
    e2e_end_group "${e2e_groups[i]}"
  done
  umount -R "$root/proc" "$root/dev/shm" "$root/tmp/.X11-unix" "$root/var/cache/apt/archives" 2>/dev/null || true
  rm -rf --one-file-system "$work"
}
trap package_teardown EXIT
wallet_pid=""
step() { echo "package_install_test: $* ($SECONDS s)"; }

# In the root, as root (apt) or as the ordinary user "tester" (everything else).
in_root() { chroot "$root" "$@"; }
tester_env() {
  echo chroot --userspec=tester:tester "$root" env -i HOME=/home/tester USER=tester LOGNAME=tester \
    PATH=/usr/local/bin:/usr/bin:/bin XDG_RUNTIME_DIR=/tmp/runtime-tester LANG=C.UTF-8 \
    DISPLAY="${DISPLAY:-}" WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
    LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11
}
as_tester() {
  # shellcheck disable=SC2046 # the words of tester_env hold no space
  $(tester_env) "$@"
}
# Processes whose root is the test's root (what the user started there).
root_processes() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && echo "${p#/proc/} $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)"
  done
  return 0
}

# --- install ---------------------------------------------------------------------------------
mkdir -p "$root"
tar -C "$root" -xf "$cache/bookworm-minbase.tar"
chmod 755 "$root"
mkdir -p "$root/tmp/debs"
cp "$wallet_deb" "$devnet_deb" "$root/tmp/debs/"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
step "fresh Debian 12 root in $root"
in_root sh -c 'apt-get install -q -y --no-install-recommends /tmp/debs/*.deb' \
  >"$artefacts/install.log" 2>&1 ||
  { tail -n 40 "$artefacts/install.log" >&2; fail "apt-get could not install the packages (rerun ./scripts/package-test.sh if their dependencies changed)"; }
umount "$root/var/cache/apt/archives"
for p in vorlcoin-wallet vorlcoin-devnet; do
  [ "$(in_root dpkg-query -W -f='${Status}' "$p")" = "install ok installed" ] || fail "$p is not installed"
  in_root dpkg-query -L "$p" >"$work/$p.files"
done
step "installed: $(grep -c 'Unpacking' "$artefacts/install.log") packages"

# --- the package's files -----------------------------------------------------------------------
desktop="$root/usr/share/applications/org.vorlcoin.Wallet.desktop"
devnet_desktop="$root/usr/share/applications/org.vorlcoin.Wallet.Devnet.desktop"
desktop-file-validate "$desktop" "$devnet_desktop" || fail "the desktop entries do not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.vorlcoin.Wallet.metainfo.xml" \
  >"$artefacts/appstream.log" 2>&1 || { cat "$artefacts/appstream.log" >&2; fail "the AppStream metadata does not validate"; }
lintian --fail-on error "$wallet_deb" "$devnet_deb" >"$artefacts/lintian.log" 2>&1 ||
  { cat "$artefacts/lintian.log" >&2; fail "lintian finds errors in the packages"; }
for f in usr/bin/vorlcoin-wallet usr/lib/vorlcoin-wallet/vorl-call usr/share/icons/hicolor/scalable/apps/org.vorlcoin.Wallet.svg \
  usr/share/icons/hicolor/48x48/apps/org.vorlcoin.Wallet.png usr/share/icons/hicolor/256x256/apps/org.vorlcoin.Wallet.png \
  usr/share/man/man1/vorlcoin-wallet.1.gz usr/share/man/fr/man1/vorlcoin-wallet.1.gz usr/share/doc/vorlcoin-wallet/copyright \
  usr/bin/vorl-devnet usr/bin/vorlcoin-wallet-devnet usr/share/man/man1/vorl-devnet.1.gz; do
  [ -e "$root/$f" ] || fail "/$f is not installed"
done
[ ! -e "$root/usr/bin/vorl-call" ] || fail "vorl-call is on the user's PATH"
version="$(dpkg-deb -f "$wallet_deb" Version)"
answer="$(as_tester /usr/lib/vorlcoin-wallet/vorl-call get_version | tail -n1)"
[ "$answer" = "{\"ok\":\"$version\"}" ] || fail "get_version answers $answer, the package is $version"
step "desktop entry, metadata and lintian pass; get_version is $version"

# --- the wallet, as the desktop entry starts it ------------------------------------------------
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
e2e_start_display
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
install -d -m 700 -o 1000 -g 1000 "$root/tmp/runtime-tester"
# A blinking caret would keep the screen from ever settling.
as_tester mkdir -p /home/tester/.config/gtk-3.0
printf '[Settings]\ngtk-cursor-blink = false\n' | as_tester sh -c 'cat > /home/tester/.config/gtk-3.0/settings.ini'

# Runs the command of desktop entry ENTRY as the user, waits for its window and checks its
# class, leaves its settled screen in SHOT, closes the window and checks the exit status 0.
open_and_close() {
  local entry="$1" shot="$2" name status command class
  name="$(basename "$shot" .png)"
  command="$(sed -n 's/^Exec=//p' "$entry")"
  class="$(sed -n 's/^StartupWMClass=//p' "$entry")"
  [ -n "$command" ] && [ -n "$class" ] || fail "$entry has no Exec or no StartupWMClass line"
  # shellcheck disable=SC2046
  e2e_spawn $(tester_env) sh -c "exec $command" >"$work/$name.out" 2>&1
  wallet_pid=$e2e_pid
  e2e_wait_window "$name: "
  timeout 10 xprop -id "$wid" WM_CLASS | grep -q "\"$class\"" ||
    fail "$name: the window's class is not $class: $(timeout 10 xprop -id "$wid" WM_CLASS)"
  e2e_settle "$wid" "$shot" 120 || fail "$name: the page never settled (last shot: $shot)"
  timeout 10 "$close_window" "$wid" || fail "$name: could not ask the window to close"
  for _ in $(seq 100); do
    kill -0 "$wallet_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$wallet_pid" 2>/dev/null && fail "$name: the program did not end when its window was closed"
  set +e
  wait "$wallet_pid"
  status=$?
  set -e
  e2e_end_group "$wallet_pid"
  [ "$status" -eq 0 ] || fail "$name: exited $status after its window was closed"
  cp "$work/$name.out" "$artefacts/$name.log"
}

open_and_close "$desktop" "$artefacts/onboarding.png"
# The page's first call, vault_exists, makes the wallet folder: the page ran and the bridge
# answered (a page that never loaded calls nothing).
[ -d "$root/home/tester/.local/share/VorlcoinWallet" ] || fail "the page made no call: no wallet folder"
step "the installed wallet opened its window on the onboarding and exited 0"

open_and_close "$devnet_desktop" "$artefacts/devnet-onboarding.png"
grep -q '"node_host"' "$work/devnet-onboarding.out" || fail "the development launcher started no network"
[ -d "$root/home/tester/.local/share/VorlcoinWalletDevnet" ] || fail "the development wallet's page made no call"
left="$(root_processes)"
[ -z "$left" ] || fail "programs are still running in the root after the windows closed: $left"
step "the development entry opened its wallet beside its network; both ended with the window"

# --- purge -------------------------------------------------------------------------------------
umount "$root/tmp/.X11-unix" "$root/dev/shm" "$root/proc"
in_root apt-get purge -q -y vorlcoin-wallet vorlcoin-devnet >"$artefacts/purge.log" 2>&1 ||
  { cat "$artefacts/purge.log" >&2; fail "apt-get purge failed"; }
for p in vorlcoin-wallet vorlcoin-devnet; do
  status="$(in_root dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
  case "$status" in "" | "unknown ok not-installed" | "purge ok not-installed") ;; *) fail "$p is left as: $status" ;; esac
  # A path of the package still there must be a folder that another package owns as well.
  while read -r path; do
    [ -e "$root$path" ] || [ -L "$root$path" ] || continue
    [ -d "$root$path" ] && [ ! -L "$root$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1 && continue
    fail "$p left $path behind"
  done <"$work/$p.files"
done
left="$(cd "$root" && find . -xdev \( -path ./home -o -path ./tmp -o -path ./var/cache/apt/archives \) -prune -o -iname '*vorl*' -print)"
[ -z "$left" ] || fail "files named after the packages are left: $left"
step "apt-get purge left no file of the packages"
echo "package_install_test: 1 passed, 0 failed (screens in $artefacts)"
