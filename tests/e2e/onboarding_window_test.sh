#!/usr/bin/env bash
# The page in the real window: the built wallet under Xvfb, in a network namespace that has
# only loopback. A fresh wallet directory shows the onboarding; the create button shows the
# phrase (nothing is written yet), three of its words typed back and the password typed twice
# write the vault and reach the synchronisation screen (the node cannot be reached here, so the
# page stays there, retrying). Everything is done from the keyboard.
#   onboarding_window_test.sh WALLET READ_CLIPBOARD ARTEFACT_DIR
# Screenshots are left in ARTEFACT_DIR.
set -euo pipefail

usage="usage: onboarding_window_test.sh WALLET READ_CLIPBOARD ARTEFACT_DIR"
wallet="$(realpath "${1:?$usage}")"
read_clipboard="$(realpath "${2:?$usage}")"
artefacts="${3:?$usage}"
mkdir -p "$artefacts"
artefacts="$(realpath "$artefacts")"

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/lib.sh"
e2e_enter_netns onboarding_window_test "$wallet" "$read_clipboard" "$artefacts"
e2e_begin vorl-onboarding
wallet_pid=""
e2e_start_display

home="$work/home"
data="$home/.local/share"
e2e_start_wallet "$wallet" "$home" "$data" "$work/wallet.out"
e2e_wait_window ""
e2e_settle "$wid" "$artefacts/onboarding.png" 120 || fail "the onboarding never settled"

vault="$data/VorlcoinWallet/.vorlcoin_vault"
e2e_create_wallet "$wid" "$read_clipboard" "$artefacts" 'mot-de-passe-test'
e2e_wait_vault "$vault" "$wid" "$artefacts"

# The syncing view spins, so it never settles: take it after the view had time to change.
sleep 3
import -window "$wid" "$artefacts/syncing.png" || fail "no screenshot of the syncing view"
d="$(compare -metric AE "$artefacts/onboarding.png" "$artefacts/syncing.png" null: 2>&1 || true)"
[ "$d" != 0 ] || fail "the screen did not change after the wallet was created"
kill -0 "$wallet_pid" 2>/dev/null || fail "the wallet ended on the syncing view"
echo "onboarding_window_test: 1 passed, 0 failed (screens in $artefacts)"
