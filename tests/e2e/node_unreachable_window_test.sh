#!/usr/bin/env bash
# The synchronisation screen when the node cannot be reached, in the real window of the
# development build under Xvfb, in a network namespace that has only loopback.
#   node_unreachable_window_test.sh DEVNET_WALLET VORL_DEVNET VORL_CALL CLOSE_WINDOW READ_CLIPBOARD ARTEFACT_DIR
# Checks, timing each message from the unlock:
# - no development network (nothing on the Tor stand-in's port): within 10 s "Le nœud est
#   injoignable" with "Tor n'est pas connecté…"; once the network runs, "Réessayer" reaches
#   the dashboard;
# - a node host that the network does not serve (its Tor stand-in refuses it, as Tor refuses an
#   onion service it cannot reach): within 10 s "Le service onion du nœud ne répond pas.";
#   "Verrouiller" goes back to the unlock screen; "Paramètres réseau" opens the settings at the
#   network panel.
# Screenshots in ARTEFACT_DIR: unreachable-tor.png, retried.png, unreachable-onion.png,
# locked.png, network-settings.png.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/lib.sh"
e2e_devnet_args node_unreachable_window_test "$@"
e2e_enter_netns node_unreachable_window_test "$wallet" "$devnet" "$vorl_call" "$close_window" "$read_clipboard" "$artefacts"
e2e_begin vorl-node-unreachable
wallet_pid=""
e2e_start_display

home="$work/home"
data="$home/.local/share"
password='mot-de-passe-devnet'
mkdir -p "$home" "$data/VorlcoinWalletDevnet"
chmod 700 "$home"

# The vault, made by the developer tool (built for the production folder name, so it is shown
# the development folder under that name). Neither command needs the network.
mkdir -p "$work/alias"
ln -s "$data/VorlcoinWalletDevnet" "$work/alias/VorlcoinWallet"
call() {
  env HOME="$home" XDG_DATA_HOME="$work/alias" "$vorl_call" "$@" | tail -n1
}
keys="$(call generate_pro_wallet '{"phraseOption":null}' | sed -n 's/^{"ok":\(.*\)}$/\1/p')"
[ -n "$keys" ] || fail "no key record from generate_pro_wallet"
KEYS="$keys" PASSWORD="$password" python3 -c 'import json, os
print(json.dumps({"password": os.environ["PASSWORD"], "keysJsonString": os.environ["KEYS"]}))' >"$work/encrypt.json"
call encrypt_vault - <"$work/encrypt.json" | grep -q '^{"ok"' || fail "encrypt_vault failed"
rm -f "$work/encrypt.json"

now_ms() { date +%s%3N; }

# Unlocks from the unlock screen and waits for the node's message: its reason $1 within 10 s
# of the Enter key (the page is read about once a second, so the time is an upper bound).
unlock_expecting() {
  local reason="$1" shot="$2" started elapsed
  e2e_wait_text "$wid" "$read_clipboard" "Déchiffrement" 30
  xdotool key Tab
  xdotool type --delay 30 "$password"
  started="$(now_ms)"
  xdotool key Return
  e2e_wait_text "$wid" "$read_clipboard" "$reason" 20
  elapsed=$(($(now_ms) - started))
  e2e_wait_text "$wid" "$read_clipboard" "Le nœud est injoignable" 5
  [ "$elapsed" -le 10000 ] || fail "the page said \"$reason\" only after $elapsed ms"
  echo "node_unreachable_window_test: \"$reason\" shown within $elapsed ms of the unlock"
  # The ring spins while the reading is tried again: the screen never settles, so one shot.
  sleep 1
  timeout 10 import -window "$wid" "$artefacts/$shot" 2>/dev/null || true
}

# The message's buttons, from the empty top of the page: Réessayer, Paramètres réseau, Verrouiller.
press_button() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --window "$wid" $((WIDTH / 2)) 8 click 1
  sleep 0.3
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Tab; done
  xdotool key Return
}

stop_wallet() {
  "$close_window" "$wid" || fail "could not ask the window to close"
  for _ in $(seq 100); do
    kill -0 "$wallet_pid" 2>/dev/null || break
    sleep 0.1
  done
  e2e_end_group "$wallet_pid"
}

# --- no Tor: nothing listens on the stand-in's port ---------------------------------------------
e2e_start_wallet "$wallet" "$home" "$data" "$work/wallet.out"
e2e_wait_window ""
unlock_expecting "Tor n'est pas connecté" unreachable-tor.png

# The network comes; "Réessayer" reaches the dashboard at once (not at the next retry).
e2e_start_devnet "$devnet"
started="$(now_ms)"
press_button 1
e2e_wait_text "$wid" "$read_clipboard" "Bitcoin Lightning" 20
echo "node_unreachable_window_test: the dashboard $(($(now_ms) - started)) ms after Réessayer"
e2e_settle "$wid" "$artefacts/retried.png" 30 "$artefacts/unreachable-tor.png" || fail "the dashboard never settled"
stop_wallet

# --- a node host that the network does not serve -------------------------------------------------
settings="$home/.config/VorlcoinWalletDevnet"
mkdir -p "$settings"
chmod 700 "$settings"
elsewhere="$(printf 'vorlnowhere%045d' 0 | tr 0 a).onion"
printf '{"node_host":"%s"}\n' "$elsewhere" >"$settings/settings.json"
chmod 600 "$settings/settings.json"
e2e_start_wallet "$wallet" "$home" "$data" "$work/wallet2.out"
e2e_wait_window "second start: "
unlock_expecting "Le service onion du nœud ne répond pas." unreachable-onion.png

press_button 3
e2e_wait_text "$wid" "$read_clipboard" "Déchiffrement" 20
e2e_settle "$wid" "$artefacts/locked.png" 30 "$artefacts/unreachable-onion.png" || true
echo "node_unreachable_window_test: Verrouiller went back to the unlock screen"

unlock_expecting "Le service onion du nœud ne répond pas." unreachable-onion-again.png
press_button 2
e2e_wait_text "$wid" "$read_clipboard" "Poste de Commandement" 20
e2e_wait_text "$wid" "$read_clipboard" "Le nœud, les serveurs Esplora et l'accès à Tor." 10
e2e_settle "$wid" "$artefacts/network-settings.png" 30 "$artefacts/unreachable-onion-again.png" || true
echo "node_unreachable_window_test: Paramètres réseau opened the network settings"
stop_wallet
echo "node_unreachable_window_test: 1 passed, 0 failed (screens in $artefacts)"
