#!/usr/bin/env bash
# A private Tor network on loopback, made of Debian's tor, tor-gencert and obfs4proxy:
# three directory authorities (also relays), two middle relays, an exit to 127.0.0.1 (and to the
# Esplora stand-in's port, see below), a private obfs4 bridge, an onion service in front of the
# development node (vorl-devnet) and a plain tor client of the network (what a user's own tor
# would be).
#
#   tornet.sh up DIR BUILD_DIR   makes DIR (emptied first), starts everything, waits until the
#                                onion service and the exit answer through the client, then
#                                writes DIR/network.json and prints how long it took
#   tornet.sh down DIR           stops every process it started (by the pids it wrote)
#
# Only inside a network namespace that has nothing but loopback: a tor whose authorities
# were public would reach the internet the moment it starts. "up" refuses to run elsewhere.
#
# DIR/network.json, which the tests read:
#   {"torrc":[lines a tor of this network needs: TestingTorNetwork, the DirAuthority lines],
#    "onion_host":"….onion", "esplora_base":"http://127.0.0.1:P/testnet/api",
#    "bridge_line":"obfs4 127.0.0.1:P FP cert=… iat-mode=0", "client_socks":"127.0.0.1:P",
#    "devnet_socks":"127.0.0.1:P", "devnet_node_host":"….onion", "ready_seconds":N}
set -euo pipefail

die() { echo "tornet: $*" >&2; exit 1; }

# Fixed ports: the namespace is the test run's own, so nothing else holds them.
BASE=17100
auth_or() { echo $((BASE + $1 * 10)); }        # 17110, 17120, 17130
auth_dir() { echo $((BASE + $1 * 10 + 1)); }
RELAY_OR=(17210 17220)
EXIT_OR=17310
BRIDGE_OR=17410
BRIDGE_OBFS4=17411
CLIENT_SOCKS=17510
READY_LIMIT=240  # seconds; the network is usable after 20 to 40, the first consensus a third of it;
                 # the limit only bounds a failure (a first consensus was once 127 s away on a
                 # machine busy with a build beside it)

# Prints how long the network has taken so far to reach `$1`.
stage() { printf 'tornet: %5.1f s %s\n' "$(echo "$(date +%s.%N) - $t0" | bc)" "$1"; }

pids_file() { echo "$1/pids"; }

stop_all() {
  local dir="$1"
  [ -f "$(pids_file "$dir")" ] || return 0
  local pid
  while read -r pid; do
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
  done <"$(pids_file "$dir")"
  # Tor leaves within ShutdownWaitLength (0 here); whatever is still there is killed.
  for _ in $(seq 1 30); do
    local alive=0
    while read -r pid; do
      [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && alive=1
    done <"$(pids_file "$dir")"
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  while read -r pid; do
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  done <"$(pids_file "$dir")"
  rm -f "$(pids_file "$dir")"
}

loopback_only() {
  # Asked over netlink (sysfs shows the namespace it was mounted in): only "lo" may exist.
  local links
  links=$(ip -o link show | awk -F': ' '{print $2}' | sed 's/@.*//')
  [ "$links" = lo ]
}

common_torrc() {
  local dir="$1" nick="$2"
  cat <<EOF
Nickname $nick
DataDirectory $dir
PidFile $dir/pid
RunAsDaemon 1
Log notice file $dir/notice.log
SafeLogging 0
ShutdownWaitLength 0
Address 127.0.0.1
PathsNeededToBuildCircuits 0.25
TestingDirAuthVoteExit *
TestingDirAuthVoteGuard *
TestingDirAuthVoteHSDir *
TestingMinExitFlagThreshold 0
V3AuthNIntervalsValid 2
AssumeReachable 1
EOF
  client_torrc
}

# What every tor of this network needs, clients included (the tests give these to the wallet's
# tor). Full descriptors: a microdescriptor's exit policy summary leaves out private addresses,
# so an exit to 127.0.0.1 alone would look like no exit at all. Directory information from the
# authorities: in a network this young the relays' caches lag behind them (they fetch on
# schedules made for hour-long consensuses), and a tor that asks a cache for what it lacks is
# told 404 and waits 10 s or more before asking again. (A tor using bridges still asks only them.)
client_torrc() {
  echo "TestingTorNetwork 1"
  echo "UseMicrodescriptors 0"
  echo "FetchDirInfoEarly 1"
  cat "$NET/dirauthorities"
}

start_tor() {
  local dir="$1"
  tor -f "$dir/torrc" --quiet >"$dir/stdout.log" 2>&1 </dev/null || die "tor in $dir did not start: $(tail -5 "$dir/stdout.log" "$dir/notice.log" 2>/dev/null)"
  for _ in $(seq 1 50); do
    [ -s "$dir/pid" ] && break
    sleep 0.1
  done
  [ -s "$dir/pid" ] || die "tor in $dir wrote no pid file"
  echo "$(cat "$dir/pid")" >>"$(pids_file "$NET")"
}

# Whether every authority's current consensus of flavour $1 ("consensus", "consensus-microdesc")
# names all six relays as running, valid, guards and onion service directories, and the exit as
# an exit.
consensus_complete() {
  local i doc
  for i in 1 2 3; do
    doc=$(curl -sf -m 5 "http://127.0.0.1:$(auth_dir "$i")/tor/status-vote/current/$1") || return 1
    awk '
      /^r / { nick = $2 }
      /^s / { f = " " $0 " "; flags[nick] = f }
      END {
        n = split("auth1 auth2 auth3 relay1 relay2 exit", want, " ")
        for (i = 1; i <= n; i++) {
          f = flags[want[i]]
          if (f !~ / Running / || f !~ / Valid / || f !~ / Guard / || f !~ / Fast / || f !~ / HSDir /) exit 1
          if (want[i] == "exit" && f !~ / Exit /) exit 1
        }
      }' <<<"$doc" || return 1
  done
}

# Whether every upload of the onion service's descriptors it started has been stored (and at
# least one was).
descriptor_stored() {
  local log="$NET/hs/info.log" started stored
  started=$(grep -c "initiated upload request" "$log" 2>/dev/null) || return 1
  stored=$(grep -c "Uploading hidden service descriptor: finished with status 200" "$log" 2>/dev/null) || return 1
  [ "$started" -gt 0 ] && [ "$stored" -ge "$started" ]
}

# The digests (base64 of SHA-256, unpadded) of the microdescriptors in the files named.
microdescriptor_digests() {
  local tmp f
  tmp=$(mktemp -d)
  # One file per microdescriptor: from its "onion-key" line up to the next one or the next
  # annotation ("@..."), which is not part of what the digest covers.
  awk -v dir="$tmp" '
    /^@/ { out = ""; next }
    /^onion-key/ { n++; out = dir "/" n }
    out != "" { print > out }' "$@"
  for f in "$tmp"/*; do
    [ -f "$f" ] && openssl dgst -sha256 -binary "$f" | base64 | tr -d '='
  done
  rm -rf "$tmp"
}

# Whether the bridge holds a live microdescriptor consensus and every microdescriptor it lists:
# what a client entering the network through the bridge alone fetches from it.
bridge_has_microdescriptors() {
  local d="$NET/bridge" until want have
  [ -s "$d/cached-microdesc-consensus" ] || return 1
  until=$(sed -n 's/^valid-until //p' "$d/cached-microdesc-consensus")
  [ -n "$until" ] && [ "$(date -u -d "$until" +%s)" -gt "$(date +%s)" ] || return 1
  want=$(awk '/^m / { print $2 }' "$d/cached-microdesc-consensus" | sort -u)
  [ "$(grep -c . <<<"$want")" -ge 6 ] || return 1
  local files=() f
  for f in "$d/cached-microdescs" "$d/cached-microdescs.new"; do
    [ -s "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 1
  have=$(microdescriptor_digests "${files[@]}" | sort -u)
  [ -z "$(comm -23 <(echo "$want") <(echo "$have"))" ]
}

up() {
  NET="$1"
  local build="$2"
  loopback_only || die "refusing to start: this network namespace has interfaces besides loopback (run inside unshare --net)"
  for p in tor tor-gencert obfs4proxy curl jq; do
    command -v "$p" >/dev/null || die "$p is missing (scripts/setup.sh installs it)"
  done
  [ -x "$build/vorl-devnet" ] || die "$build/vorl-devnet is missing"
  stop_all "$NET"
  rm -rf "$NET"
  mkdir -p "$NET"
  chmod 700 "$NET"
  NET="$(cd "$NET" && pwd)"
  t0=$(date +%s.%N)

  # The development network, its node and Esplora stand-in reached below by their own ports.
  mkdir -p "$NET/devnet"
  setsid "$build/vorl-devnet" --data "$NET/devnet/data" --block-seconds 0 >"$NET/devnet/line" 2>"$NET/devnet/stderr" </dev/null &
  echo "$!" >>"$(pids_file "$NET")"
  local devnet_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$NET/devnet/line" ] && break
    sleep 0.1
  done
  [ -s "$NET/devnet/line" ] || die "vorl-devnet printed nothing: $(cat "$NET/devnet/stderr")"
  local devnet_socks devnet_host
  devnet_socks=$(jq -r .socks "$NET/devnet/line")
  devnet_host=$(jq -r .node_host "$NET/devnet/line")
  # vorl-devnet names only its SOCKS stand-in; an onion service needs the node's own port and
  # the exit the Esplora stand-in's, so each listening port of it is asked what it is.
  local node_port="" esplora_port="" port
  for port in $(ss -Hltnp | grep "pid=$devnet_pid," | awk '{print $4}' | sed 's/.*://'); do
    [ "127.0.0.1:$port" = "$devnet_socks" ] && continue
    if curl -sf -m 5 "http://127.0.0.1:$port/info" | jq -e .blocks >/dev/null 2>&1; then
      node_port=$port
    elif curl -sf -m 5 "http://127.0.0.1:$port/testnet/api/blocks/tip/height" >/dev/null 2>&1; then
      esplora_port=$port
    fi
  done
  [ -n "$node_port" ] && [ -n "$esplora_port" ] || die "cannot tell vorl-devnet's node and Esplora ports apart (node '$node_port', Esplora '$esplora_port')"

  # Authorities: identity and signing keys from tor-gencert, relay keys from tor itself.
  : >"$NET/dirauthorities"
  local i d fp v3
  for i in 1 2 3; do
    d="$NET/auth$i"
    mkdir -p "$d/keys"
    chmod 700 "$d"
    echo "" | tor-gencert --create-identity-key -m 12 -a "127.0.0.1:$(auth_dir $i)" \
      -i "$d/keys/authority_identity_key" -s "$d/keys/authority_signing_key" \
      -c "$d/keys/authority_certificate" --passphrase-fd 0 >/dev/null 2>&1 || die "tor-gencert failed"
    tor --list-fingerprint --DataDirectory "$d" --ORPort "127.0.0.1:$(auth_or $i)" --Nickname "auth$i" \
      --quiet >/dev/null 2>&1 || die "tor --list-fingerprint failed for auth$i"
    fp=$(awk '{print $2}' "$d/fingerprint")
    v3=$(awk '/^fingerprint /{print $2}' "$d/keys/authority_certificate")
    echo "DirAuthority auth$i orport=$(auth_or $i) no-v2 v3ident=$v3 127.0.0.1:$(auth_dir $i) $fp" >>"$NET/dirauthorities"
  done

  for i in 1 2 3; do
    d="$NET/auth$i"
    {
      common_torrc "$d" "auth$i"
      cat <<EOF
ORPort 127.0.0.1:$(auth_or $i)
DirPort 127.0.0.1:$(auth_dir $i)
SocksPort 0
AuthoritativeDirectory 1
V3AuthoritativeDirectory 1
ContactInfo auth$i@tornet.test
ExitPolicy reject *:*
TestingV3AuthInitialVotingInterval 10
TestingV3AuthInitialVoteDelay 2
TestingV3AuthInitialDistDelay 2
V3AuthVotingInterval 20
V3AuthVoteDelay 4
V3AuthDistDelay 4
EOF
    } >"$d/torrc"
  done
  for i in 0 1; do
    d="$NET/relay$((i + 1))"
    mkdir -p "$d" && chmod 700 "$d"
    {
      common_torrc "$d" "relay$((i + 1))"
      printf 'ORPort 127.0.0.1:%s\nSocksPort 0\nExitPolicy reject *:*\n' "${RELAY_OR[$i]}"
    } >"$d/torrc"
  done
  # The exit: 127.0.0.1 for the tors with full descriptors, and the Esplora stand-in's port on
  # any address so that its microdescriptor lists that port (a microdescriptor's policy summary
  # leaves private addresses out): a tor with microdescriptors, as a user's tor entering through
  # the bridge has them, then finds an exit for that port. Any address but loopback on it is
  # unreachable in this namespace anyway.
  d="$NET/exit"
  mkdir -p "$d" && chmod 700 "$d"
  {
    common_torrc "$d" exit
    cat <<EOF
ORPort 127.0.0.1:$EXIT_OR
SocksPort 0
ExitRelay 1
ExitPolicyRejectPrivate 0
ExitPolicyRejectLocalInterfaces 0
ExitPolicy accept 127.0.0.1:*
ExitPolicy accept *:$esplora_port
ExitPolicy reject *:*
EOF
  } >"$d/torrc"
  d="$NET/bridge"
  mkdir -p "$d" && chmod 700 "$d"
  {
    common_torrc "$d" bridge
    cat <<EOF
BridgeRelay 1
BridgeDistribution none
PublishServerDescriptor 0
ORPort 127.0.0.1:$BRIDGE_OR
SocksPort 0
ExitPolicy reject *:*
ServerTransportPlugin obfs4 exec $(command -v obfs4proxy)
ServerTransportListenAddr obfs4 127.0.0.1:$BRIDGE_OBFS4
ExtORPort auto
EOF
  } >"$d/torrc"
  d="$NET/hs"
  mkdir -p "$d/service" && chmod 700 "$d" "$d/service"
  {
    common_torrc "$d" hs
    cat <<EOF
SocksPort 0
Log info file $d/info.log
HiddenServiceDir $d/service
HiddenServicePort 8100 127.0.0.1:$node_port
EOF
  } >"$d/torrc"
  d="$NET/client"
  mkdir -p "$d" && chmod 700 "$d"
  {
    common_torrc "$d" client
    echo "SocksPort 127.0.0.1:$CLIENT_SOCKS"
    echo "Log info file $d/info.log"
  } >"$d/torrc"

  stage "keys made"
  # The relays first, and the tors that only use the network once the authorities publish a
  # consensus naming every relay with its flags: a tor that asks before the first consensus
  # exists is refused (404) and backs off, for minutes in the case of the flavour it does not
  # use itself (the bridge's microdescriptor consensus, which its clients need); and an onion
  # service or client whose first consensus lacks some relays works out other onion service
  # directories than the tors that come later, until its next consensus.
  for d in auth1 auth2 auth3 relay1 relay2 exit; do
    start_tor "$NET/$d"
  done
  stage "relays started"
  local deadline
  deadline=$(($(date +%s) + READY_LIMIT))
  until consensus_complete consensus && consensus_complete consensus-microdesc; do
    [ "$(date +%s)" -lt "$deadline" ] || die "no consensus naming every relay within ${READY_LIMIT}s (logs in $NET/*/notice.log)"
    sleep 0.5
  done
  stage "consensus names every relay"
  for d in bridge hs client; do
    start_tor "$NET/$d"
  done

  # Usable: the service's descriptor is stored on every directory it chose, the onion service
  # and the exit answer through the client, and the bridge holds what a client that enters
  # through it needs.
  local onion="" ready=0
  local onion_ok=0 exit_ok=0 bridge_ok=0
  while [ "$(date +%s)" -lt "$deadline" ]; do
    [ -z "$onion" ] && [ -s "$NET/hs/service/hostname" ] && onion=$(cat "$NET/hs/service/hostname")
    # Asked only once every upload the service started has been stored: before that a refusal
    # says nothing about the network.
    local client_ok=0
    grep -q "Bootstrapped 100%" "$NET/client/notice.log" 2>/dev/null && client_ok=1
    if [ "$onion_ok" = 0 ] && [ "$client_ok" = 1 ] && [ -n "$onion" ] && descriptor_stored &&
      curl -sf -m 10 --socks5-hostname "127.0.0.1:$CLIENT_SOCKS" "http://$onion:8100/info" >/dev/null 2>&1; then
      onion_ok=1
      stage "onion service answers"
    elif [ "$onion_ok" = 0 ] && [ "$client_ok" = 1 ] && [ -n "$onion" ] && descriptor_stored; then
      stage "onion service not answering yet"
    fi
    if [ "$exit_ok" = 0 ] && [ "$client_ok" = 1 ] &&
      curl -sf -m 10 --socks5-hostname "127.0.0.1:$CLIENT_SOCKS" "http://127.0.0.1:$esplora_port/testnet/api/blocks/tip/height" >/dev/null 2>&1; then
      exit_ok=1
      stage "exit answers"
    fi
    if [ "$bridge_ok" = 0 ] && [ -s "$NET/bridge/pt_state/obfs4_bridgeline.txt" ] &&
      grep -q "Bootstrapped 100%" "$NET/bridge/notice.log" && bridge_has_microdescriptors; then
      bridge_ok=1
      stage "bridge holds the microdescriptors"
    fi
    if [ "$onion_ok$exit_ok$bridge_ok" = 111 ]; then
      ready=1
      break
    fi
    sleep 0.5
  done
  if [ "$ready" != 1 ]; then
    echo "tornet: onion $onion_ok, exit $exit_ok, bridge $bridge_ok" >&2
    curl -sS -m 10 --socks5-hostname "127.0.0.1:$CLIENT_SOCKS" "http://$onion:8100/info" >&2 || true
    curl -sS -m 10 --socks5-hostname "127.0.0.1:$CLIENT_SOCKS" "http://127.0.0.1:$esplora_port/testnet/api/blocks/tip/height" >&2 || true
  fi
  [ "$ready" = 1 ] || die "the network was not usable within ${READY_LIMIT}s (logs in $NET/*/notice.log)"

  local cert bridge_fp bridge_line seconds
  cert=$(sed -n 's/.* cert=\([^ ]*\) .*/\1/p' "$NET/bridge/pt_state/obfs4_bridgeline.txt" | tail -1)
  bridge_fp=$(awk '{print $2}' "$NET/bridge/fingerprint")
  bridge_line="obfs4 127.0.0.1:$BRIDGE_OBFS4 $bridge_fp cert=$cert iat-mode=0"
  seconds=$(echo "$(date +%s.%N) - $t0" | bc)
  client_torrc >"$NET/client_torrc"
  jq -n --rawfile auths "$NET/client_torrc" \
    --arg onion "$onion" --arg esplora "http://127.0.0.1:$esplora_port/testnet/api" \
    --arg bridge "$bridge_line" --arg client "127.0.0.1:$CLIENT_SOCKS" \
    --arg dsocks "$devnet_socks" --arg dhost "$devnet_host" --arg secs "$seconds" \
    '{torrc: (($auths | split("\n") | map(select(length > 0)))),
      onion_host: $onion, esplora_base: $esplora, bridge_line: $bridge, client_socks: $client,
      devnet_socks: $dsocks, devnet_node_host: $dhost, ready_seconds: ($secs | tonumber)}' >"$NET/network.json.tmp"
  mv "$NET/network.json.tmp" "$NET/network.json"
  printf 'tornet: usable after %.1f s (onion %s)\n' "$seconds" "$onion"
}

case "${1:-}" in
  up)
    [ $# = 3 ] || die "usage: tornet.sh up DIR BUILD_DIR"
    NET="$2"
    trap 'status=$?; [ $status = 0 ] || stop_all "$NET"; exit $status' EXIT
    up "$2" "$3"
    ;;
  down)
    [ $# = 2 ] || die "usage: tornet.sh down DIR"
    stop_all "$2"
    ;;
  *) die "usage: tornet.sh up DIR BUILD_DIR | down DIR" ;;
esac
