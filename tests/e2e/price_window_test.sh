#!/usr/bin/env bash
# The page's price request, in the real window under Xvfb: it goes through the web view's proxy,
# the wallet's SOCKS5 bridge and the Tor client (here the Tor stand-in, which joins the price
# host to a local TLS server holding a certificate for that host), and the page reads the price.
# Nothing leaves any other way: the namespace gets a stand-in for the outside world (a tun
# interface that nobody reads, holding the default route), and after the run its counters must
# show that nobody, the web process included, gave it a single packet.
#   price_window_test.sh PRICE_WINDOW_PROBE
set -euo pipefail
[ -n "${VORL_WINDOW_TEST_TRACE:-}" ] && set -x

probe="$(realpath "${1:?usage: price_window_test.sh PRICE_WINDOW_PROBE}")"

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/lib.sh"
e2e_enter_netns price_window_test "$probe"
e2e_begin vorl-price

# Every address but loopback now routes to "outside", which drops what it is given and counts it
# (sent or dropped: with no reader every packet is dropped). IPv4 only: an interface with IPv6
# sends packets of its own (address checks, router solicitations), and with no IPv6 route
# nothing of ours can leave that way either. /proc/net/dev is this namespace's own table.
if ! ip tuntap add dev outside mode tun 2>"$work/tun.out"; then
  echo "price_window_test: no tun device here ($(cat "$work/tun.out")): skipped" >&2
  exit 77
fi
echo 1 >/proc/sys/net/ipv6/conf/outside/disable_ipv6
ip addr add 198.18.0.1/15 dev outside
ip link set outside up
ip route add default dev outside
sent_outside() { sed 's/^ *//' /proc/net/dev | awk -F'[: ]+' '$1 == "outside" { print $11 + $13 }'; }
before="$(sent_outside)"

e2e_start_display

# The price host's stand-in: the answer the exchange gives, with its cross-origin header.
price_host="api.binance.com"
mkdir -p "$work/www/api/v3/ticker"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
  -subj "/CN=$price_host" -addext "subjectAltName=DNS:$price_host" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >"$work/openssl.out" 2>&1 || fail "no certificate"
printf 'HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n\r\n%s' \
  '{"symbol":"BTCUSDT","price":"43210.50000000"}' >"$work/www/api/v3/ticker/price?symbol=BTCUSDT"
tls_port=8443
(cd "$work/www" && exec openssl s_server -quiet -accept "127.0.0.1:$tls_port" \
  -cert "$work/cert.pem" -key "$work/key.pem" -HTTP) >"$work/tls.out" 2>&1 &
tls_pid=$!
e2e_groups+=("$tls_pid")
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$tls_port") 2>/dev/null && break
  sleep 0.1
done

home="$work/home"
mkdir -p "$home/.config/gtk-3.0"
chmod 700 "$home"
set +e
env HOME="$home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home" \
  timeout 120 dbus-run-session -- "$probe" "$tls_port" "$work/cert.pem" >"$work/probe.out" 2>"$work/probe.err.out"
status=$?
set -e
[ "$status" -eq 77 ] && { echo "price_window_test: the page's price host is not HTTPS: skipped"; exit 77; }
[ "$status" -eq 0 ] || fail "the probe exited $status"
report="$(tail -n1 "$work/probe.out")"
after="$(sent_outside)"

REPORT="$report" HOST="$price_host" SENT=$((after - before)) node - <<'EOF' || fail "report: $report; packets sent outside: $((after - before))"
const r = JSON.parse(process.env.REPORT);
const problems = [];
if (r.page_read !== 'P:43210.50000000') problems.push(`the page read ${JSON.stringify(r.page_read)}`);
// The page's own start-up request and the probe's: both through Tor, both to the price host.
const target = `${process.env.HOST}:443`;
const toHost = r.tor_connects.filter((t) => t === target).length;
if (toHost < 2) problems.push(`${toHost} Tor stream(s) to ${target}, not 2 or more`);
const others = r.tor_connects.filter((t) => t !== target);
if (others.length) problems.push(`Tor streams elsewhere: ${others.join(', ')}`);
if (Number(process.env.SENT) !== 0) problems.push(`${process.env.SENT} packet(s) sent outside the machine`);
if (problems.length) {
  console.error(problems.join('\n'));
  process.exit(1);
}
EOF
echo "price_window_test: ok (the page read the price through Tor; nothing sent outside)"
