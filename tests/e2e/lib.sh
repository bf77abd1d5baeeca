# shellcheck shell=bash
# What the window tests share: a loopback-only network namespace (the wallet may start tor;
# nothing may leave this machine), an Xvfb display, the wallet under a session bus of its own,
# screenshots that wait for the page to settle, and a teardown that ends every process group
# the test started (the wallet's includes its session bus and what that bus started).
# Sourced by a test script running under `set -euo pipefail`, which calls in this order:
#   e2e_devnet_args NAME ARGS...   (the development-network tests: their six arguments)
#   e2e_enter_netns NAME ARGS...   NAME prefixes the messages; ARGS are the script's own
#   e2e_begin WORK_PREFIX          the work folder, the teardown, fail
#   e2e_start_display
# and then e2e_start_wallet / e2e_wait_window / e2e_settle as it needs.
# Every call to an X client is bounded (timeout): a display that stops answering fails the test
# with its message instead of holding it until ctest's own limit.

# Runs the script again as "$0 ARGS..." in a new network namespace (needs root) unless it is
# already in one; inside, brings loopback up and exits 1 if any other interface is there.
e2e_enter_netns() {
  e2e_name="$1"
  shift
  if [ "${VORL_WINDOW_TEST_NETNS:-}" != 1 ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "$e2e_name: needs root for a loopback-only network namespace (unshare -n)" >&2
      exit 1
    fi
    exec unshare -n env VORL_WINDOW_TEST_NETNS=1 "$0" "$@"
  fi
  ip link set lo up
  if ip -o link show | grep -v ': lo:' | grep -q .; then
    echo "$e2e_name: the namespace has interfaces besides loopback" >&2
    exit 1
  fi
}

# Makes the work folder $work (/tmp/WORK_PREFIX-XXXXXX) and sets the teardown on exit: every
# process group started through e2e_spawn ends, the last started first (the display outlives
# its clients), then the work folder goes.
e2e_begin() {
  work="$(mktemp -d "/tmp/$1-XXXXXX")"
  e2e_groups=()
  trap e2e_teardown EXIT
}

e2e_teardown() {
  local i
  for ((i = ${#e2e_groups[@]} - 1; i >= 0; i--)); do
    e2e_end_group "${e2e_groups[i]}"
  done
  rm -rf "$work"
}

# Prints the failure and the end of every *.out file in the work folder, then exits 1.
fail() {
  echo "$e2e_name: FAIL: $*" >&2
  local f
  for f in "$work"/*.out; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

# Starts "$@" in the background in a session, and so a process group, of its own; leaves its
# pid, which is also the group's id, in e2e_pid. The teardown ends the group.
e2e_spawn() {
  setsid "$@" &
  e2e_pid=$!
  e2e_groups+=("$e2e_pid")
}

# Whether process group $1 still has a process that is not a zombie (an orphaned zombie stays
# where nothing reaps it, and needs no ending).
e2e_group_alive() {
  ps -eo pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# Ends process group $1: TERM, then KILL to what is left after 5 s. Harmless if it is gone.
e2e_end_group() {
  local g="$1" kept=() other
  kill -TERM -- "-$g" 2>/dev/null || true
  for _ in $(seq 50); do
    e2e_group_alive "$g" || break
    sleep 0.1
  done
  if e2e_group_alive "$g"; then
    kill -KILL -- "-$g" 2>/dev/null || true
  fi
  for other in "${e2e_groups[@]}"; do
    [ "$other" = "$g" ] || kept+=("$other")
  done
  e2e_groups=("${kept[@]}")
}

# Starts Xvfb and exports DISPLAY for it, and the web engine's switches for WebKit as root in
# a container: no bubblewrap sandbox, software rendering (for these tests only).
# -noreset: by default the server resets when its last client leaves, and a wallet started
# while it resets (the next step after one was stopped) is refused: "cannot open the display".
e2e_start_display() {
  exec 3>"$work/display"
  e2e_spawn Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$work/xvfb.out" 2>&1
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY

  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
  export WEBKIT_DISABLE_COMPOSITING_MODE=1
  export LIBGL_ALWAYS_SOFTWARE=1
  export NO_AT_BRIDGE=1
  export GDK_BACKEND=x11
}

# Starts the wallet WALLET with HOME $2 (made, mode 700: it is also XDG_RUNTIME_DIR) and
# XDG_DATA_HOME $3, its output in $4, under a session bus of its own and in a process group of
# its own; leaves its pid in wallet_pid.
e2e_start_wallet() {
  local wallet="$1" home="$2" data="$3" out="$4"
  mkdir -p "$home/.config/gtk-3.0"
  chmod 700 "$home"
  # A blinking caret would keep the screen from ever settling.
  printf '[Settings]\ngtk-cursor-blink = false\n' >"$home/.config/gtk-3.0/settings.ini"
  e2e_spawn env HOME="$home" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home" dbus-run-session -- "$wallet" >"$out" 2>&1
  wallet_pid=$e2e_pid
}

# Runs "${@:3}" every 0.1 s for up to $1 s while the wallet runs: returns 0 once it succeeds, 1
# when the time is up; fails with $2 if the wallet ends first.
e2e_poll() {
  local limit="$1" ended="$2" deadline
  shift 2
  deadline=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    "$@" && return 0
    kill -0 "$wallet_pid" 2>/dev/null || fail "$ended"
    sleep 0.1
  done
  return 1
}

# Leaves the id of the window titled "Vorlcoin Wallet" in wid; 1 while there is none.
e2e_find_window() {
  wid="$(timeout 5 xdotool search --name '^Vorlcoin Wallet$' 2>/dev/null | head -n1 || true)"
  [ -n "$wid" ]
}

# Waits up to 60 s for the window titled "Vorlcoin Wallet" and leaves its id in wid; fails,
# with $1 before the message, if the wallet ends first or no such window comes.
e2e_wait_window() {
  local what="$1"
  wid=""
  e2e_poll 60 "${what}the wallet ended before its window appeared" e2e_find_window ||
    fail "${what}no window titled \"Vorlcoin Wallet\""
}

# Screenshots window $1 once a second until four in a row are the same, are not a blank,
# undrawn view, and differ from every picture named after $3; leaves the last in $2. Returns 1
# (the last shot still in $2) after $3 seconds.
e2e_settle() {
  local wid="$1" out="$2" limit="$3" prev="$work/prev.png" cur="$work/cur.png" same=0 seen other deadline
  shift 3
  rm -f "$prev"
  deadline=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 1
    timeout 10 import -window "$wid" "$cur" 2>/dev/null || continue
    if [ -s "$prev" ] && [ "$(compare -metric AE "$prev" "$cur" null: 2>&1 || true)" = 0 ]; then
      same=$((same + 1))
    else
      same=0
    fi
    cp "$cur" "$prev"
    [ "$same" -ge 3 ] || continue
    [ "$(identify -format %k "$cur")" -gt 16 ] || continue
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

# Prints the text of the page shown in window $1, as a user would copy it: a click on the empty
# top of the page (no field keeps the keyboard), select all, copy; read back with $2
# (read_clipboard).
e2e_page_text() {
  local wid="$1" read_clipboard="$2"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --window "$wid" $((WIDTH / 2)) 8 click 1
  sleep 0.3
  xdotool key ctrl+a ctrl+c
  sleep 0.5
  "$read_clipboard"
  # and the selection undone, for the screenshots
  xdotool mousemove --window "$wid" $((WIDTH / 2)) 8 click 1
}

# Waits up to $4 seconds for the page of window $1 to show the text $3 (read with $2); fails
# with the last text seen otherwise.
e2e_wait_text() {
  local wid="$1" read_clipboard="$2" want="$3" limit="$4" deadline text=""
  deadline=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    text="$(e2e_page_text "$wid" "$read_clipboard" 2>/dev/null || true)"
    case "$text" in *"$want"*) return 0 ;; esac
    sleep 1
  done
  fail "the page never showed \"$want\"; it showed: ${text:0:400}"
}

# Words of a text without their accents (the page takes them either way; xdotool types plain
# letters reliably), one per line.
e2e_plain_words() {
  python3 -c 'import sys, unicodedata
t = unicodedata.normalize("NFKD", sys.stdin.read())
print("\n".join("".join(c for c in t if not unicodedata.combining(c)).split()))'
}

# Creates a new wallet in window $1 from the keyboard, as a user does: the create button, the
# words shown read back from the page (with $2, read_clipboard), the three words asked typed
# back, the password $4 typed twice. Screens in $3: backup.png, verify.png, password.png.
# Leaves the phrase, accents removed and one word a line, in $work/phrase.txt.
e2e_create_wallet() {
  local wid="$1" read_clipboard="$2" artefacts="$3" password="$4" text n
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  # The empty top of the page, then the first field (the phrase, left empty: a new wallet);
  # Enter in it is the create button.
  xdotool mousemove --window "$wid" $((WIDTH / 2)) 20 click 1
  sleep 0.5
  xdotool key Tab Return
  e2e_wait_text "$wid" "$read_clipboard" "Votre phrase de récupération" 60
  import -window "$wid" "$artefacts/backup.png" 2>/dev/null || true
  text="$(e2e_page_text "$wid" "$read_clipboard")"
  # The grid: number, word; 24 of them between the sentence and the advice under the grid.
  printf '%s' "$text" | python3 -c 'import re, sys
t = sys.stdin.read()
grid = t.split("pour toujours.", 1)[1].split("Ne la photographiez", 1)[0]
pairs = re.findall(r"(\d+)\s*([^\d\s]+)", grid)
assert [int(n) for n, _ in pairs] == list(range(1, 25)), pairs
print(" ".join(w for _, w in pairs))' | e2e_plain_words >"$work/phrase.txt" ||
    fail "the backup screen shows no 24 numbered words: ${text:0:600}"
  [ "$(wc -l <"$work/phrase.txt")" -eq 24 ] || fail "not 24 words read from the backup screen"
  # The one button of the screen: "J'ai noté les 24 mots".
  xdotool key Tab Return
  e2e_wait_text "$wid" "$read_clipboard" "Vérification de la sauvegarde" 30
  text="$(e2e_page_text "$wid" "$read_clipboard")"
  mapfile -t asked < <(printf '%s' "$text" | grep -o 'Mot n°[0-9]*' | grep -o '[0-9]*$')
  [ "${#asked[@]}" -eq 3 ] || fail "the check does not ask three words: ${text:0:400}"
  # From the empty top (the copy above), the first Tab reaches the first word's field.
  xdotool key Tab
  for n in "${asked[@]}"; do
    xdotool type --delay 30 "$(sed -n "${n}p" "$work/phrase.txt")"
    xdotool key Tab
  done
  import -window "$wid" "$artefacts/verify.png" 2>/dev/null || true
  # Tab has reached "Vérifier".
  xdotool key Return
  e2e_wait_text "$wid" "$read_clipboard" "Mot de passe du coffre" 30
  # The first password field has the keyboard: type, Tab, type again, Enter.
  xdotool key Tab
  xdotool type --delay 30 "$password"
  xdotool key Tab
  xdotool type --delay 30 "$password"
  import -window "$wid" "$artefacts/password.png" 2>/dev/null || true
  xdotool key Return
}

# Waits up to 120 s for the vault $1 that e2e_create_wallet's last key writes, in window $2;
# fails if the wallet ends first, or (its screen left in $3/create-failed.png) if none comes.
e2e_wait_vault() {
  local vault="$1" wid="$2" artefacts="$3"
  e2e_poll 120 "the wallet ended while creating the wallet" test -s "$vault" && return 0
  import -window "$wid" "$artefacts/create-failed.png" 2>/dev/null || true
  fail "no vault at $vault after the create button (screen in $artefacts/create-failed.png)"
}

# Starts vorl-devnet ($1) on the SOCKS port the development wallet is built for, its chain in
# $work/chain, and waits for its one JSON line: sets devnet_pid, devnet_line, host (the node's
# onion host) and esplora (the two bases, comma-separated).
e2e_start_devnet() {
  e2e_spawn "$1" --data "$work/chain" --socks-port 9950 --block-seconds 0 >"$work/devnet.out" 2>"$work/devnet.err.out"
  devnet_pid=$e2e_pid
  local _
  for _ in $(seq 100); do
    [ -s "$work/devnet.out" ] && break
    kill -0 "$devnet_pid" 2>/dev/null || fail "vorl-devnet ended at its start"
    sleep 0.1
  done
  devnet_line="$(head -n1 "$work/devnet.out")"
  host="$(echo "$devnet_line" | sed -n 's/.*"node_host":"\([^"]*\)".*/\1/p')"
  esplora="$(echo "$devnet_line" | python3 -c 'import json, sys; print(",".join(json.load(sys.stdin)["esplora"]))')"
  [ -n "$host" ] || fail "vorl-devnet printed no node host ($devnet_line)"
}

# Posts body $2 to path $1 of the development node, through its SOCKS stand-in as the wallet does.
node_post() {
  curl -sS --fail-with-body --max-time 30 --socks5-hostname 127.0.0.1:9950 -d "$2" "http://$host:8100$1"
}

# The arguments of the development-network window tests, NAME then DEVNET_WALLET VORL_DEVNET
# VORL_CALL CLOSE_WINDOW READ_CLIPBOARD ARTEFACT_DIR: sets wallet, devnet, vorl_call,
# close_window, read_clipboard and artefacts (made, its old screenshots removed).
e2e_devnet_args() {
  local usage="usage: $1.sh DEVNET_WALLET VORL_DEVNET VORL_CALL CLOSE_WINDOW READ_CLIPBOARD ARTEFACT_DIR"
  wallet="$(realpath "${2:?$usage}")"
  devnet="$(realpath "${3:?$usage}")"
  vorl_call="$(realpath "${4:?$usage}")"
  close_window="$(realpath "${5:?$usage}")"
  read_clipboard="$(realpath "${6:?$usage}")"
  artefacts="${7:?$usage}"
  mkdir -p "$artefacts"
  artefacts="$(realpath "$artefacts")"
  rm -f "$artefacts"/*.png
}
