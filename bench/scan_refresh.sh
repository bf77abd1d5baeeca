#!/bin/bash
# The wallet's ledger scan as a user meets it: `vorl-call get_vorl_balance` in its own process
# against `vorl-devnet` in another, through the SOCKS stand-in, so that the peak memory and CPU
# reported are the wallet's alone. Four calls on one wallet folder:
#   1. the first scan (no scan file yet);
#   2. a refresh with nothing new (the file is read, nothing written);
#   3. a refresh after one block: next-block-1.jsonl appended to the store and the node started
#      again (the wallet asks only from a few blocks below its last height);
#   4. the same after next-block-2.jsonl, against a node that ignores from_height (it answers
#      the whole list; only the new block's outputs are opened).
# For each: wall time, user and system CPU, peak resident memory, the scan file's size; for 3
# the bytes the node's answer holds beside the whole list's.
#
# The chain (and the blocks after it) is made by the devnet balance benchmark:
#   VORL_BENCH_WRITE_CHAIN=DIR VORL_BENCH_OUTPUTS=100000 VORL_BENCH_NEXT_BLOCKS=2 build/bench_devnet_balance
# Run with no network but loopback (it starts servers on fixed loopback ports):
#   unshare --net -- bench/scan_refresh.sh DIR build
# The store is put back as it was at the end.
set -eu
dir=$1
bin=$(cd "$2" && pwd)
. "$(dirname "$0")/devnet_node.sh"
args=$(python3 -c 'import json,sys; print(json.dumps({"keys": json.load(open(sys.argv[1]))}))' "$dir/keys.json")
run() {
  HOME=$home /usr/bin/time -v "$bin/vorl-call" --tor-socks 127.0.0.1:$port --node-host "$host" --esplora "$esp" \
    get_vorl_balance "$args" > "$home/call.out" 2> "$home/time.out"
  local wall user sys rss file
  wall=$(grep 'Elapsed' "$home/time.out" | sed 's/.*): //')
  user=$(grep 'User time' "$home/time.out" | sed 's/.*: //')
  sys=$(grep 'System time' "$home/time.out" | sed 's/.*: //')
  rss=$(grep 'Maximum resident' "$home/time.out" | sed 's/.*: //')
  file=$(stat -c %s "$home"/.local/share/VorlcoinWallet*/.vorlcoin_scan 2>/dev/null || echo none)
  echo "$1: $(tail -1 "$home/call.out") | wall $wall | user $user s | sys $sys s | cpu $(awk "BEGIN{print $user + $sys}") s | peak $((rss / 1024)) MB | scan file $file B"
}
top_height() {
  curl -s --socks5-hostname 127.0.0.1:$port "http://$host:8100/info" | python3 -c 'import json,sys; print(json.load(sys.stdin)["blocks"])'
}

start_node
echo "chain: $(top_height) blocks, list $(fetch_bytes /all_transactions) B"
run "first scan"
run "refresh, nothing new"
last=$(top_height)
stop_node
cat "$dir/next-block-1.jsonl" >> "$store"
start_node
run "refresh after one block"
# What the wallet asked for: the list from its compared blocks on (the last height read, less
# two), the new block included.
echo "  answer from_height=$((last - 2)): $(fetch_bytes "/all_transactions?from_height=$((last - 2))") B of $(fetch_bytes /all_transactions) B"
stop_node
cat "$dir/next-block-2.jsonl" >> "$store"
start_node --from-height ignore
run "refresh after one block, node ignoring from_height"
