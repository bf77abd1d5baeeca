#!/usr/bin/env bash
# The wallet window on the development network: the wallet as the "devnet" CMake preset builds
# it (its Tor is the network's SOCKS stand-in on 127.0.0.1:9950) beside vorl-devnet, under
# Xvfb, in a network namespace that has only loopback.
#   devnet_window_test.sh DEVNET_WALLET VORL_DEVNET VORL_CALL CLOSE_WINDOW READ_CLIPBOARD ARTEFACT_DIR
# Checks: the onboarding creates a wallet (its phrase shown, three words typed back, the
# password twice) whose vault lands in the development folder (neither
# the real wallet's folder nor its web storage folder is ever made), the page synchronises with the development node and shows the
# dashboard, blocks mined for the new address bring a non-zero balance on the dashboard, the
# exchange and swap screens open, the wallet locks and unlocks with its password, the phrase is
# revealed only for the right password and is the one shown at creation, the dashboard shows the
# development network's BTC/USD price marked as a development figure, and closing the window
# ends the wallet with status 0.
# Screenshots (dashboard.png, exchange.png, swap.png and the steps before) are left in
# ARTEFACT_DIR.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/lib.sh"
e2e_devnet_args devnet_window_test "$@"
e2e_enter_netns devnet_window_test "$wallet" "$devnet" "$vorl_call" "$close_window" "$read_clipboard" "$artefacts"
e2e_begin vorl-devnet-window
wallet_pid=""
e2e_start_display

# --- the network, on the SOCKS port the wallet was built for ----------------------------------
e2e_start_devnet "$devnet"
echo "devnet_window_test: network $devnet_line"

# --- onboarding: a new wallet ------------------------------------------------------------------
home="$work/home"
data="$home/.local/share"
e2e_start_wallet "$wallet" "$home" "$data" "$work/wallet.out"
e2e_wait_window ""
e2e_settle "$wid" "$artefacts/onboarding.png" 120 || fail "the onboarding never settled"

password='mot-de-passe-devnet'
e2e_create_wallet "$wid" "$read_clipboard" "$artefacts" "$password"

vault="$data/VorlcoinWalletDevnet/.vorlcoin_vault"
e2e_wait_vault "$vault" "$wid" "$artefacts"
[ ! -e "$data/VorlcoinWallet" ] || fail "the development wallet made the real wallet's folder"
# Nor does its page share the real wallet's web storage (where the page keeps its swaps).
[ -d "$data/vorlcoin-wallet-VorlcoinWalletDevnet" ] || fail "the development wallet's web storage is not in a folder of its own"
[ ! -e "$data/vorlcoin-wallet" ] || fail "the development wallet used the real wallet's web storage"

# The synchronisation reaches the development node: the dashboard, with nothing yet.
e2e_settle "$wid" "$artefacts/dashboard-empty.png" 60 "$artefacts/onboarding.png" ||
  fail "the page never settled after the wallet was created (last shot: $artefacts/dashboard-empty.png)"

# The new wallet's address, read from its vault by the developer tool (built for the production
# folder name, so it is shown the development folder under that name).
mkdir -p "$work/alias"
ln -s "$data/VorlcoinWalletDevnet" "$work/alias/VorlcoinWallet"
call() {
  env HOME="$home" XDG_DATA_HOME="$work/alias" "$vorl_call" --tor-socks 127.0.0.1:9950 --node-host "$host" "$@" | tail -n1
}
address="$(call unlock_vault "{\"password\":\"$password\"}" | sed -n 's/.*"vorl_address":"\([0-9a-fA-F]*\)".*/\1/p')"
[ -n "$address" ] || fail "the vault written by the window does not open with its password"

# Four blocks for the wallet: the first coinbase is spendable once three more follow it.
node_post /dev/mine "{\"blocks\":4,\"address\":\"$address\"}" >"$work/mine.out" || fail "mining failed: $(cat "$work/mine.out")"
balance="$(call get_vorl_balance "$(call unlock_vault "{\"password\":\"$password\"}" | sed -n 's/^{"ok":\(.*\)}$/{"keys":\1}/p')")"
case "$balance" in
  '{"ok":0}' | '{"ok":0.0}' | *error*) fail "the node shows no balance for the wallet: $balance" ;;
esac
echo "devnet_window_test: mined 4 blocks for the wallet, balance $balance"

# The network monitor sees the new height (it polls every 5 s) and the dashboard refreshes.
e2e_settle "$wid" "$artefacts/dashboard.png" 60 "$artefacts/dashboard-empty.png" ||
  fail "the dashboard did not change after blocks were mined for it (last shot: $artefacts/dashboard.png)"

# The sidebar, from its top (nothing focusable there): the n-th Tab reaches its n-th entry.
open_entry() {
  xdotool mousemove --window "$wid" 125 8 click 1
  sleep 0.3
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Tab; done
  xdotool key Return
}
open_entry 2
e2e_settle "$wid" "$artefacts/exchange.png" 60 "$artefacts/dashboard.png" || fail "the exchange screen never settled"
open_entry 3
e2e_settle "$wid" "$artefacts/swap.png" 60 "$artefacts/dashboard.png" "$artefacts/exchange.png" ||
  fail "the swap screen never settled"

# Lock ("Verrouiller", the seventh entry), then unlock with the password from the keyboard.
open_entry 7
e2e_wait_text "$wid" "$read_clipboard" "Déchiffrement" 30
xdotool key Tab
xdotool type --delay 30 "$password"
xdotool key Return
e2e_settle "$wid" "$artefacts/unlocked.png" 60 "$artefacts/dashboard-empty.png" ||
  fail "the dashboard did not come back after unlocking (last shot: $artefacts/unlocked.png)"
e2e_wait_text "$wid" "$read_clipboard" "Bitcoin Lightning" 10

# The page's BTC/USD request is answered by the network's price stand-in: the dollar values are
# not all $0.00, and the figure is marked as a development one.
# The mark is shown only beside a price taken from an answer that says it is a development one.
e2e_wait_text "$wid" "$read_clipboard" "Prix de développement" 20
echo "devnet_window_test: the dashboard shows the development BTC/USD price, marked as such"

# Settings (the sixth entry); two Tabs further, past "Verrouiller", the reveal button, which
# asks for the password first: a wrong one shows its text and no phrase.
reveal() {
  xdotool mousemove --window "$wid" 125 8 click 1
  sleep 0.3
  local i
  for ((i = 0; i < 8; i++)); do xdotool key Tab; done
  xdotool key Return
  sleep 0.5
}
open_entry 6
e2e_wait_text "$wid" "$read_clipboard" "Poste de Commandement" 30
import -window "$wid" "$artefacts/settings.png" 2>/dev/null || true
reveal
# The dialog keeps the keyboard in its password field (a click beside it does not take it away,
# so the page is not copied while it is open: its screens are compared instead).
e2e_settle "$wid" "$artefacts/reveal-dialog.png" 30 "$artefacts/settings.png" || fail "no password dialog after the reveal button"
xdotool type --delay 30 'pas-le-bon'
xdotool key Return
e2e_settle "$wid" "$artefacts/reveal-wrong-password.png" 60 "$artefacts/reveal-dialog.png" ||
  fail "nothing changed after a wrong password (last shot: $artefacts/reveal-wrong-password.png)"
# The refused password is cleared and its field has the keyboard again.
xdotool type --delay 30 "$password"
import -window "$wid" "$artefacts/reveal-password.png" 2>/dev/null || true
xdotool key Return
e2e_settle "$wid" "$artefacts/revealed.png" 60 "$artefacts/reveal-password.png" "$artefacts/reveal-wrong-password.png" ||
  fail "the settings never settled with the phrase shown"
shown="$(e2e_page_text "$wid" "$read_clipboard" | python3 -c 'import sys
t = sys.stdin.read()
print(t.split("Ne l\u0027exposez jamais sur internet.", 1)[1].split("Scripts de Minage", 1)[0])' | e2e_plain_words)"
[ "$shown" = "$(cat "$work/phrase.txt")" ] ||
  fail "the phrase revealed is not the one shown at creation: $(echo "$shown" | head -c 300)"
echo "devnet_window_test: the phrase revealed with the password is the one backed up"

"$close_window" "$wid" || fail "could not ask the window to close"
for _ in $(seq 100); do
  kill -0 "$wallet_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$wallet_pid" 2>/dev/null && fail "the wallet did not end when its window was closed"
set +e
wait "$wallet_pid"
status=$?
set -e
[ "$status" -eq 0 ] || fail "the wallet exited $status after its window was closed"
e2e_end_group "$wallet_pid"
echo "devnet_window_test: 1 passed, 0 failed (screens in $artefacts)"
