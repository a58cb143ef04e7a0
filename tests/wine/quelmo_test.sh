#!/usr/bin/env bash
# Runs the Windows quelmo.exe under wine: the root help, an unknown command,
# `version` with no daemon and against the Linux stand-in on loopback, and
# `status --json` against the stand-in, compared with the Linux program's.
#
#   quelmo_test.sh <windows build dir> <linux build dir>
set -uo pipefail
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
exe=$win/quelmo.exe
devnet=$linux/testing/quelmo-devnet
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
failures=0
trap 'kill ${devnet_pid:-} 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run <name> <args...>: stdout, stderr and the status land in $work/<name>.*
run() {
  local name=$1
  shift
  timeout 120 wine "$exe" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}

expect_status() {
  local got
  got=$(cat "$work/$1.status")
  [ "$got" = "$2" ] || fail "$1: exit status $got, want $2"
}

run help
expect_status help 0
[ -s "$work/help.out" ] && fail "help: standard output not empty"
[ "$(head -n 2 "$work/help.err" | tr -d '\r')" = $'DESCRIPTION\n  Control this machine\'s Quelmo node.' ] ||
  fail "help: first lines: $(head -n 2 "$work/help.err")"
rows=$(sed -n '/^SUBCOMMANDS$/,/^$/p' "$work/help.err" | grep -c '^  ')
[ "$rows" = 25 ] || fail "help: $rows subcommand rows, want 25"

run unknown frobnicate
expect_status unknown 1
# shellcheck disable=SC2016
want='quelmo: unknown command "frobnicate"; run `quelmo --help`'
[ "$(tr -d '\r' <"$work/unknown.err")" = "$want" ] || fail "unknown: stderr: $(cat "$work/unknown.err")"

run closed version --socket=127.0.0.1:1
expect_status closed 0
grep -q '^quelmo 0\.1\.65 (windows/amd64, ' "$work/closed.out" || fail "closed: $(cat "$work/closed.out")"
grep -qx 'quelmod: not running (127.0.0.1:1)' "$work/closed.out" || fail "closed: $(cat "$work/closed.out")"

# shellcheck source=../../testing/start_devnet.sh
. "$(dirname "$0")/../../testing/start_devnet.sh"
start_devnet "$devnet" "$work/devnet.out" || { echo "quelmo.exe under wine: FAIL (no stand-in)"; exit 1; }
run running version --socket="$daemon" --json
expect_status running 0
grep -q '"Daemon": ".*"' "$work/running.out" || fail "running: $(cat "$work/running.out")"

run status status --socket="$daemon" --json
expect_status status 0
"$linux/quelmo" status --socket="$daemon" --json >"$work/status.linux"
tr -d '\r' <"$work/status.out" | cmp -s - "$work/status.linux" ||
  fail "status --json differs from Linux: $(tr -d '\r' <"$work/status.out" | diff - "$work/status.linux" | head -5)"
grep -q '"PathType": "direct"' "$work/status.linux" || fail "status: no direct peer in $(head -c 300 "$work/status.linux")"

if [ "$failures" -eq 0 ]; then
  echo "quelmo.exe under wine: PASS"
else
  echo "quelmo.exe under wine: FAIL ($failures)"
  exit 1
fi
