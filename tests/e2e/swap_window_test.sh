#!/usr/bin/env bash
# The swap screen in the wallet window on the development network, for both roles: the window's
# wallet sells VORL to a second wallet (driven by vorl-call), then buys VORL from it. Each step
# of the window's user is a click (the keyboard) on the swap screen; the state is read from the
# screen after each: the step shown done and no longer offered, the next one announced, a
# finished swap with no button that moves money, a hidden swap gone.
#   swap_window_test.sh DEVNET_WALLET VORL_DEVNET VORL_CALL CLOSE_WINDOW READ_CLIPBOARD ARTEFACT_DIR
# Screenshots (swap-*.png, one after each click and each move of the other party) are left in
# ARTEFACT_DIR.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/lib.sh"
e2e_devnet_args swap_window_test "$@"
e2e_enter_netns swap_window_test "$wallet" "$devnet" "$vorl_call" "$close_window" "$read_clipboard" "$artefacts"
e2e_begin vorl-swap-window
wallet_pid=""
e2e_start_display

e2e_start_devnet "$devnet"
mine() { node_post /dev/mine "{\"blocks\":$1,\"address\":\"${2:-}\"}" >/dev/null || fail "mining failed"; }
mine_btc() { node_post /dev/btc/mine "{\"blocks\":$1}" >/dev/null || fail "Bitcoin mining failed"; }

# --- the window's wallet W ---------------------------------------------------------------------
home="$work/home"
data="$home/.local/share"
e2e_start_wallet "$wallet" "$home" "$data" "$work/wallet.out"
e2e_wait_window ""
e2e_settle "$wid" "$artefacts/swap-00-onboarding.png" 120 || fail "the onboarding never settled"
password='mot-de-passe-swap'
e2e_create_wallet "$wid" "$read_clipboard" "$artefacts" "$password"
vault="$data/VorlcoinWalletDevnet/.vorlcoin_vault"
e2e_wait_vault "$vault" "$wid" "$artefacts"
e2e_settle "$wid" "$artefacts/swap-01-dashboard.png" 60 "$artefacts/swap-00-onboarding.png" || fail "no dashboard"

mkdir -p "$work/alias"
ln -s "$data/VorlcoinWalletDevnet" "$work/alias/VorlcoinWallet"
# vorl-call as W (its vault through the alias) or as the other wallet P (a home of its own); the
# arguments on standard input.
call_w() { printf '%s' "$2" | env HOME="$home" XDG_DATA_HOME="$work/alias" "$vorl_call" --tor-socks 127.0.0.1:9950 --node-host "$host" --esplora "$esplora" "$1" - | tail -n1; }
phome="$work/p"
mkdir -p "$phome"
call_p() { printf '%s' "$2" | env -u XDG_DATA_HOME HOME="$phome" "$vorl_call" --tor-socks 127.0.0.1:9950 --node-host "$host" --esplora "$esplora" "$1" - | tail -n1; }
json_get() { python3 -c 'import json, sys; v = json.load(sys.stdin)
for k in sys.argv[1:]: v = v[k] if not k.isdigit() else v[int(k)]
print(v if isinstance(v, str) else json.dumps(v))' "$@"; }

w_keys="$(call_w unlock_vault "{\"password\":\"$password\"}" | json_get ok)"
p_keys="$(call_p generate_pro_wallet '{"phraseOption":null}' | json_get ok)"
w_vorl="$(echo "$w_keys" | json_get vorl_address)"
p_vorl="$(echo "$p_keys" | json_get vorl_address)"
order() {  # WHO TYPE KEYS
  local keys="$3" args
  args="$(python3 -c 'import json, sys; k = json.loads(sys.argv[2])
print(json.dumps({"orderType": sys.argv[1], "amount": 2.0, "price": 0.0001, "btcAddress": k["btc_address"],
                  "btcPubkey": k["btc_pubkey_hex"], "vorlAddress": k["vorl_address"]}))' "$2" "$keys")"
  "call_$1" submit_order "$args" | grep -q '"ok"' || fail "the $2 order of $1 was refused"
}
swaps_of_p() { call_p get_active_swaps "{\"btcAddress\":\"$(echo "$p_keys" | json_get btc_address)\",\"vorlAddress\":\"$p_vorl\"}" | json_get ok; }

mine 1 "$w_vorl"
mine 1 "$p_vorl"
mine 3
node_post /dev/btc/fund "{\"address\":\"$(echo "$w_keys" | json_get btc_address)\",\"sats\":1000000}" >/dev/null
node_post /dev/btc/fund "{\"address\":\"$(echo "$p_keys" | json_get btc_address)\",\"sats\":1000000}" >/dev/null

# The sidebar from its top: the n-th Tab reaches its n-th entry; the 8th the first button of
# the swap table that can be pressed.
first_button_of_table() {
  xdotool mousemove --window "$wid" 125 8 click 1
  sleep 0.3
  local i
  for ((i = 0; i < 8; i++)); do xdotool key Tab; done
}
open_entry() {
  xdotool mousemove --window "$wid" 125 8 click 1
  sleep 0.3
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Tab; done
  xdotool key Return
}
shot() { sleep 1; import -window "$wid" "$artefacts/swap-$1.png" 2>/dev/null || true; }
# A new block makes the window refresh its swaps (the network monitor polls every 5 s).
new_block() { mine 1; }
expect_text() { e2e_wait_text "$wid" "$read_clipboard" "$1" "${2:-60}"; }

# --- swap 1: W sells 2 VORL to P ---------------------------------------------------------------
order w sell "$w_keys"
order p buy "$p_keys"
s1="$(swaps_of_p | json_get 0)"
open_entry 3
expect_text "Vendeur VORL"
expect_text "En attente du verrouillage des BTC par l'acheteur."
shot 10-seller-matched

htlc1="$(call_p create_btc_htlc "$(echo "$s1" | python3 -c 'import json, sys; s = json.load(sys.stdin)
print(json.dumps({"buyerPubkeyHex": s["buyer_btc_pubkey"], "sellerPubkeyHex": s["seller_btc_pubkey"], "secretHex": s["htlc_secret"], "locktime": 144}))')" | json_get ok)"
p_seed="$(echo "$p_keys" | json_get master_seed_hex)"
call_p send_btc_to_htlc "{\"masterSeedHex\":\"$p_seed\",\"htlcAddress\":\"$htlc1\",\"amountBtc\":0.0002}" | grep -q '"ok"' || fail "P could not fund the contract"
new_block
expect_text "En attente d'une confirmation des BTC de l'acheteur"
shot 11-seller-unconfirmed
mine_btc 1
new_block
expect_text "Verrouillez vos VORL (étape 2)."
shot 12-seller-funded

first_button_of_table  # 2. Verrouiller VORL
xdotool key Return
# The dialog is not copied while open (a click beside it is no answer): its screen is compared.
e2e_settle "$wid" "$artefacts/swap-13-seller-confirm.png" 30 "$artefacts/swap-12-seller-funded.png" ||
  fail "no confirmation dialog after 2. Verrouiller VORL"
xdotool key Return  # "Confirmer" has the keyboard
expect_text "CONTRAT HTLC DÉPLOYÉ"
shot 14-seller-locked
new_block
expect_text "Réclamez vos BTC (étape 3)"
expect_text "✅ 2. Verrouiller VORL"
shot 15-seller-lock-done

first_button_of_table  # 2. is done: 3. Réclamer BTC (L1)
xdotool key Return
expect_text "VRAI SWAP RÉUSSI"
mine_btc 1
new_block
expect_text "Swap terminé : vos BTC sont réclamés."
expect_text "Swap clos : plus aucune action sur les fonds."
shot 16-seller-claimed

p_claim="$(echo "$s1" | python3 -c 'import json, sys; s = json.load(sys.stdin)
print(json.dumps({"secret": s["htlc_secret"], "hash": s["htlc_hash"], "vorlAddress": sys.argv[1], "amount": 2.0}))' "$p_vorl")"
call_p claim_vorlcoin_swap "$p_claim" | grep -q '"ok"' || fail "P could not claim the VORL"
new_block
shot 17-seller-buyer-claimed

# The finished swap's one button hides it; it stays hidden through the next refreshes.
first_button_of_table
xdotool key Return
expect_text "Swap nettoyé de l'interface !"
new_block
expect_text "Aucun contrat en attente de votre signature."
shot 18-seller-hidden

# --- swap 2: W buys 2 VORL from P --------------------------------------------------------------
order p sell "$p_keys"
order w buy "$w_keys"
s2="$(swaps_of_p | python3 -c 'import json, sys; h = sys.argv[1]
print(json.dumps([s for s in json.load(sys.stdin) if s["htlc_hash"] != h][0]))' "$(echo "$s1" | json_get htlc_hash)")"
new_block
expect_text "Acheteur VORL"
expect_text "Verrouillez vos BTC (étape 1)."
shot 20-buyer-matched

first_button_of_table  # 1. Verrouiller BTC (L1)
xdotool key Return
e2e_settle "$wid" "$artefacts/swap-21-buyer-confirm.png" 30 "$artefacts/swap-20-buyer-matched.png" ||
  fail "no confirmation dialog after 1. Verrouiller BTC"
xdotool key Return
expect_text "BTC envoyés au contrat !"
expect_text "✅ 1. Verrouiller BTC (L1)"
shot 22-buyer-funded
mine_btc 1
new_block
expect_text "En attente du verrouillage des VORL par le vendeur."
shot 23-buyer-waits

p_lock="$(echo "$s2" | python3 -c 'import json, sys; s = json.load(sys.stdin); k = json.loads(sys.argv[1])
print(json.dumps({"recipientKyberHex": k["vorl_address"], "amount": 2.0, "senderDilithiumSecretHex": k["dilithium_secret_hex"],
  "senderDilithiumPublicHex": k["dilithium_public_hex"], "senderKyberSecretHex": k["kyber_secret_hex"],
  "senderKyberPublicHex": k["vorl_address"], "htlcHashHex": s["htlc_hash"], "htlcTimeout": 144}))' "$p_keys")"
call_p send_vorlcoin "$p_lock" | grep -q '"ok"' || fail "P could not lock its VORL"
new_block
expect_text "réclamez-les (étape 4)"
shot 24-buyer-seller-locked

first_button_of_table  # 1. is done: 4. Réclamer VORL
xdotool key Return
expect_text "ATOMIC SWAP RÉUSSI"
new_block
expect_text "Swap terminé : vos VORL sont réclamés."
expect_text "Swap clos : plus aucune action sur les fonds."
shot 25-buyer-claimed

"$close_window" "$wid" || fail "could not ask the window to close"
for _ in $(seq 100); do
  kill -0 "$wallet_pid" 2>/dev/null || break
  sleep 0.1
done
set +e
wait "$wallet_pid"
status=$?
set -e
[ "$status" -eq 0 ] || fail "the wallet exited $status after its window was closed"
e2e_end_group "$wallet_pid"
echo "swap_window_test: 1 passed, 0 failed (screens in $artefacts)"
