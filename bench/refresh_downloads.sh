#!/bin/bash
# The bytes of the node's list one refresh of the window downloads: `vorl-call --batch` (one
# process, as the window is) runs the refresh's readers of the list in its order, balance,
# history, then the swap status, against `vorl-devnet` through the SOCKS stand-in. Two refreshes
# on one wallet folder:
#   1. the first (no scan file yet);
#   2. one block later: next-block-1.jsonl appended to the store and the node started again.
# For each: the requests for the list and the bytes their answers held (from the exchange's own
# diagnostic lines), beside the whole list's size. Give it the build of another revision to
# compare (the script itself is the same).
#
# The chain is made by the devnet balance benchmark:
#   VORL_BENCH_WRITE_CHAIN=DIR VORL_BENCH_OUTPUTS=10000 VORL_BENCH_NEXT_BLOCKS=1 build/bench_devnet_balance
# Run with no network but loopback (it starts servers on fixed loopback ports):
#   unshare --net -- bench/refresh_downloads.sh DIR build
# The store is put back as it was at the end.
set -eu
dir=$1
bin=$(cd "$2" && pwd)
. "$(dirname "$0")/devnet_node.sh"

# The refresh's three readers of the list, one line each. The swap is a stranger's (the status
# still reads every lock of the list to answer it).
calls=$(python3 - "$dir/keys.json" <<'EOF'
import json, sys
keys = json.load(open(sys.argv[1]))
swap = {"buyer_btc_address": "tb1qstranger", "buyer_btc_pubkey": "02" + "11" * 32,
        "seller_vorl_address": "5e11e7", "seller_btc_pubkey": "03" + "22" * 32,
        "vorl_amount_flames": 2000000000, "btc_amount_sats": 100000,
        "htlc_secret": "33" * 32, "htlc_hash": "44" * 32}
print(json.dumps({"cmd": "get_vorl_balance", "args": {"keys": keys}}))
print(json.dumps({"cmd": "get_history", "args": {"keys": keys}}))
print(json.dumps({"cmd": "get_swap_status", "args": {"swaps": [swap], "btcPubkeyHex": keys["btc_pubkey_hex"],
                  "vorlAddress": keys["vorl_address"], "kyberSecretHex": keys["kyber_secret_hex"]}}))
EOF
)

refresh() {
  echo "$calls" | HOME=$home "$bin/vorl-call" --tor-socks 127.0.0.1:$port --node-host "$host" --esplora "$esp" \
    --batch > "$home/batch.out" 2> "$home/batch.err" || true
  # Each exchange logs its path, then the size of its answer.
  awk '
    /mission vers/ { path = $NF }
    /Extraction réussie/ && path ~ /^\/all_transactions/ {
      n = $0; sub(/.*\(/, "", n); sub(/ octets.*/, "", n); bytes += n; requests += 1; list = list " " path
    }
    END { printf "%d list requests, %d B:%s\n", requests, bytes, list }' "$home/batch.err" > "$home/sum"
  local answers
  answers=$(cut -c1-60 "$home/batch.out" | tr '\n' ' ')
  echo "$1: $(cat "$home/sum") (whole list $(fetch_bytes /all_transactions) B) | answers: $answers"
}

start_node
refresh "first refresh"
stop_node
cat "$dir/next-block-1.jsonl" >> "$store"
start_node
refresh "refresh one block later"
