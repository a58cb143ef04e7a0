#!/usr/bin/env bash
# The program as a whole: the root help, an unknown command, `version` with no
# daemon and against quelmo-devnet, and `status --json` and the peer table
# against the stand-in, which on Windows must be byte for byte what the Linux
# program prints.
# Usage: basics.sh <quelmo or quelmo.exe> <Linux build directory>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin basics "$1" "$2"

check help 0 '' '~Control this machine'"'"'s Quelmo node.' --
[ "$(head -n 2 "$work/help.err")" = $'DESCRIPTION\n  Control this machine\'s Quelmo node.' ] ||
  fail "help: first lines: $(head -n 2 "$work/help.err")"
rows=$(sed -n '/^SUBCOMMANDS$/,/^$/p' "$work/help.err" | grep -c '^  ')
[ "$rows" = 25 ] || fail "help: $rows subcommand rows, want 25"

# shellcheck disable=SC2016
check unknown 1 '' 'quelmo: unknown command "frobnicate"; run `quelmo --help`' -- frobnicate

# The version line names the platform the program was built for.
case $platform in
linux) arch='linux/amd64' ;;
windows) arch='windows/amd64' ;;
esac
check closed 0 - '' -- version --socket=127.0.0.1:1
grep -q "^quelmo 0\.1\.65 ($arch, " "$work/closed.out" || fail "closed: $(cat "$work/closed.out")"
expect_line closed 'quelmod: not running (127.0.0.1:1)'

start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" || { fail "no stand-in"; harness_end; }
track "$devnet_pid"
check running 0 - '' -- version --socket="$daemon" --json
grep -q '"Daemon": ".*"' "$work/running.out" || fail "running: $(cat "$work/running.out")"

# Peers' ages count from when the stand-in started, so they move between runs.
without_ages() { sed -E 's/ [0-9]+[smhd] ago +/ <age> /'; }

# same_as_linux <case> <flag>: on Windows, what the case printed is what the
# Linux program prints, ages aside.
same_as_linux() {
  [ "$platform" = windows ] || return 0
  "$build/quelmo" status --socket="$daemon" "$2" | without_ages >"$work/$1.linux"
  without_ages <"$work/$1.out" >"$work/$1.here"
  cmp -s "$work/$1.here" "$work/$1.linux" ||
    fail "status $2 differs from Linux: $(diff "$work/$1.here" "$work/$1.linux" | head -5)"
}

check status 0 - '' -- status --socket="$daemon" --json
grep -q '"PathType": "direct"' "$work/status.out" || fail "status: no direct peer in $(head -c 300 "$work/status.out")"
same_as_linux status --json
check peer-table 0 - '' -- status --socket="$daemon" --peers
without_ages <"$work/peer-table.out" | grep -xF 'nas             linux    100.64.0.4         direct  fra    <age> 1.3 GiB    96.0 MiB   online, active, tag:storage' >/dev/null ||
  fail "peer-table: no row for nas in: $(cat "$work/peer-table.out")"
same_as_linux peer-table --peers
harness_end
