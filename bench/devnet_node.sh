# Sourced by the benchmarks that run the wallet against `vorl-devnet` through the SOCKS stand-in
# (scan_refresh.sh, refresh_downloads.sh). Expects `dir` (the chain's folder) and `bin` (the
# build); sets `port`, `store`, `home` (the wallet's home, removed at exit) and, while a node
# runs, `dev`, `host` and `esp`. At exit the node stops and the store is cut back to its size.
port=${VORL_BENCH_SOCKS_PORT:-9979}
ip link set lo up
store=$dir/chain.jsonl
size=$(stat -c %s "$store")
home=$(mktemp -d)
dev=
cleanup() {
  [ -n "$dev" ] && kill "$dev" 2>/dev/null && wait "$dev" 2>/dev/null
  truncate -s "$size" "$store"
  rm -rf "$home"
}
trap cleanup EXIT

# Starts the node (extra arguments go to vorl-devnet) and reads its endpoints line.
start_node() {
  : > "$home/devnet.out"
  "$bin/vorl-devnet" --data "$dir" --block-seconds 0 --socks-port "$port" "$@" > "$home/devnet.out" 2>&1 &
  dev=$!
  for _ in $(seq 1 600); do grep -q socks "$home/devnet.out" 2>/dev/null && break; sleep 0.2; done
  line=$(grep socks "$home/devnet.out" | head -1)
  host=$(echo "$line" | python3 -c 'import json,sys; print(json.load(sys.stdin)["node_host"])')
  esp=$(echo "$line" | python3 -c 'import json,sys; print(",".join(json.load(sys.stdin)["esplora"]))')
}
stop_node() {
  kill "$dev"
  wait "$dev" 2>/dev/null || true
  dev=
}
# The bytes of the node's answer to GET PATH, through the stand-in.
fetch_bytes() {
  curl -s --socks5-hostname 127.0.0.1:$port "http://$host:8100$1" | wc -c
}
