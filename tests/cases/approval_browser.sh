#!/usr/bin/env bash
# The device approval page in a real browser: `quelmo up` on a machine without
# a session prints the page's URL; headless Chromium opens it, the page shows
# the machine `up` described, a user name and password are typed into its form
# and Approve is clicked, and `up` goes on to Running. A second machine is
# denied the same way, and its `up` ends with the refusal.
# Usage: approval_browser.sh <quelmo or quelmo.exe> <Linux build directory>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin approval_browser "$1" "$2"
chromium=$(command -v chromium) || { fail "chromium missing (scripts/setup.sh installs it)"; harness_end; }

# decide <name> <approve|deny>: a fresh stand-in ovrelnet with an account on it,
# then `up` on a machine without a session, decided in the browser. Leaves up's
# status in $rc, its output in $work/<name>.up and the browser's in $work/<name>.page.
decide() {
  local name=$1 decision=$2 url='' up devnet_pid daemon control control_key
  start_devnet "$build/testing/quelmo-devnet" "$work/$name.devnet" --fresh ||
    { fail "$name: no stand-in"; harness_end; }
  track "$devnet_pid"
  local key=$control_key

  "$build/quelmo" login --statedir="$work/$name.account" --control-url="$control" --control-key="$key" \
    --register --username=yuki --password=browser-pass-1 >"$work/$name.login" 2>&1 ||
    { fail "$name: login: $(cat "$work/$name.login")"; return; }
  program up --socket="$daemon" --statedir="$(native_path "$work/$name.machine")" \
    --control-url="$control" --control-key="$key" >"$work/$name.up" 2>&1 &
  up=$!
  track "$up"
  for _ in $(seq 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/device?code=[A-Za-z0-9-]*' "$work/$name.up" | head -n 1) &&
      break
    sleep 0.1
  done
  [ -n "$url" ] || { fail "$name: up printed no approval URL: $(cat "$work/$name.up")"; return; }
  timeout 120 python3 "$here/browser_decide.py" "$chromium" "$url" yuki browser-pass-1 "$decision" \
    >"$work/$name.page" 2>&1 || fail "$name: the browser: $(cat "$work/$name.page")"
  rc=0
  wait "$up" || rc=$?

  # The page described the machine that `up` told the person to look for.
  local host machine_key
  host=$(sed -n 's/^    hostname  *//p' "$work/$name.up")
  machine_key=$(sed -n 's/^    machine key  *//p' "$work/$name.up")
  grep -qx "hostname: $host" "$work/$name.page" || fail "$name: page hostname: $(cat "$work/$name.page")"
  grep -qx "machine key: $machine_key" "$work/$name.page" ||
    fail "$name: page machine key: $(cat "$work/$name.page")"
}

decide approved approve
grep -qx "title: Machine approved · Quelmo" "$work/approved.page" ||
  fail "approve: the page after the click: $(cat "$work/approved.page")"
[ "$rc" = 0 ] || fail "approve: up ended with status $rc: $(cat "$work/approved.up")"
grep -q "node is Running" "$work/approved.up" || fail "approve: up output: $(cat "$work/approved.up")"

decide denied deny
grep -qx "title: Machine denied · Quelmo" "$work/denied.page" ||
  fail "deny: the page after the click: $(cat "$work/denied.page")"
[ "$rc" = 1 ] || fail "deny: up ended with status $rc: $(cat "$work/denied.up")"
tail -n 1 "$work/denied.up" | tr -d '\r' | grep "^quelmo: the request was denied by yuki in the browser" >/dev/null ||
  fail "deny: up output: $(cat "$work/denied.up")"
harness_end
