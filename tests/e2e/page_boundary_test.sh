#!/usr/bin/env bash
# The page's boundary, in the real window under Xvfb, in a loopback-only network namespace:
# the page cannot send the window away from the app or open another window, web links go to
# the desktop's browser (a stand-in browser, installed as the default for http and https, that
# writes down what it was given), and a page of another origin that reaches the view past the
# link policy gets the bridge's refusal where the app's own origin gets an answer.
#   page_boundary_test.sh PAGE_BOUNDARY_PROBE
set -euo pipefail
[ -n "${VORL_WINDOW_TEST_TRACE:-}" ] && set -x

probe="$(realpath "${1:?usage: page_boundary_test.sh PAGE_BOUNDARY_PROBE}")"

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/lib.sh"
e2e_enter_netns page_boundary_test "$probe"
e2e_begin vorl-boundary
e2e_start_display

home="$work/home"
mkdir -p "$home/.config/gtk-3.0" "$work/data/applications"
chmod 700 "$home"
cat >"$work/browser" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$work/browser.log"
EOF
chmod +x "$work/browser"
cat >"$work/data/applications/vorl-test-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Navigateur de test
Exec=$work/browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
EOF
printf '[MIME Cache]\nx-scheme-handler/http=vorl-test-browser.desktop;\nx-scheme-handler/https=vorl-test-browser.desktop;\n' \
  >"$work/data/applications/mimeinfo.cache"
printf '[Default Applications]\nx-scheme-handler/http=vorl-test-browser.desktop\nx-scheme-handler/https=vorl-test-browser.desktop\n' \
  >"$home/.config/mimeapps.list"

set +e
env HOME="$home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home" \
  timeout 120 dbus-run-session -- "$probe" >"$work/probe.out" 2>"$work/probe.err.out"
status=$?
set -e
[ "$status" -eq 0 ] || fail "the probe exited $status"
report="$(tail -n1 "$work/probe.out")"
# The browser is started apart from the probe: give the last one a moment to write.
for _ in $(seq 50); do
  [ "$(wc -l <"$work/browser.log" 2>/dev/null || echo 0)" -ge 4 ] && break
  sleep 0.1
done
browser="$(cat "$work/browser.log" 2>/dev/null || true)"

REPORT="$report" BROWSER_LOG="$browser" node - <<'EOF' || fail "report: $report; browser: $browser"
const r = JSON.parse(process.env.REPORT);
const opened = process.env.BROWSER_LOG.split('\n').filter(Boolean);
const problems = [];
// Only the app's own page and the probe's two calling pages (loaded with the policy taken off)
// may ever start loading in the view.
const allowed = (u) => u.startsWith('vorl://app/') || u === 'https://vorl-foreign.test/page.html';
for (const u of r.loads_started) if (!allowed(u)) problems.push(`the view started loading ${u}`);
if (!r.loads_started.some((u) => u.startsWith('vorl://app/index.html'))) problems.push('the app page never loaded');
if (r.windows.length !== 1) problems.push(`windows: ${JSON.stringify(r.windows)}`);
// window.open from a script the user did not start is stopped by the engine before the policy
// sees it: it shows as no second window above, not as a browser call.
for (const u of ['https://vorl-away.test/by-script', 'https://vorl-link.test/plain',
                 'https://vorl-link.test/blank', 'https://vorl-load.test/by-program'])
  if (!opened.includes(u)) problems.push(`the browser was not given ${u}`);
if (r.foreign_answer !== 'R:{"error":"❌ Origine non autorisée"}')
  problems.push(`a foreign page's call was answered ${JSON.stringify(r.foreign_answer)}`);
if (!/^R:\{"ok":/.test(r.app_answer)) problems.push(`the app origin's call was answered ${JSON.stringify(r.app_answer)}`);
if (problems.length) { console.error(problems.join('\n')); process.exit(1); }
EOF
echo "page_boundary_test: ok"
