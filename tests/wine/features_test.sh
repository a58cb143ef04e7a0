#!/usr/bin/env bash
# The node feature commands of quelmo.exe under wine against the Linux
# quelmo-devnet, from the same cases as the Linux run (tests/blackbox/cases).
#
#   features_test.sh <windows build dir> <linux build dir>
set -uo pipefail
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
exe=$win/quelmo.exe
devnet=$linux/testing/quelmo-devnet
cases=$(cd "$(dirname "$0")/../blackbox/cases" && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
devnet_pid=
trap 'kill $devnet_pid 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=../../testing/start_devnet.sh
. "$(dirname "$0")/../../testing/start_devnet.sh"
start_devnet "$devnet" "$work/devnet.out" || { echo "FAIL: no stand-in"; exit 1; }

scratch=$work/scratch
# shellcheck source=../blackbox/cases/fixtures.sh
. "$cases/fixtures.sh"
make_fixtures "$scratch"
# The scratch directory as Windows sees it: wine maps Z: to /.
winscratch="Z:${scratch//\//\\}"

strip_newlines() {
  local s=$1
  while [[ $s == *$'\n' ]]; do s=${s%$'\n'}; done
  printf '%s' "$s"
}

c() {
  local name=$1 status=$2 want_out=$3 want_err=$4
  shift 5
  case $name in linux:*) return ;; windows:*) name=${name#windows:} ;; esac
  local args=() a
  for a in "$@"; do args+=("${a//@DIR/$winscratch}"); done
  timeout 120 wine "$exe" --socket="$daemon" "${args[@]}" >"$work/$name.out" 2>"$work/$name.err"
  local got=$?
  [ "$got" = "$status" ] || fail "$name: exit status $got, want $status: $(cat "$work/$name.err")"
  if [ "$want_out" != - ]; then
    [ "$(tr -d '\r' <"$work/$name.out")" = "$(strip_newlines "$want_out")" ] ||
      fail "$name: standard output:"$'\n'"$(cat "$work/$name.out")"$'\n'"want:"$'\n'"$want_out"
  fi
  if [ -n "$want_err" ]; then
    tr -d '\r' <"$work/$name.err" | grep -F -- "$want_err" >/dev/null || fail "$name: standard error: $(cat "$work/$name.err")"
  fi
}
# shellcheck source=../blackbox/cases/features.sh
. "$cases/features.sh"

for f in machine.crt machine.key; do
  [ -s "$scratch/$f" ] || fail "cert: $f not written"
done
grep -q "BEGIN PRIVATE KEY" "$scratch/machine.key" || fail "cert: key contents"

if [ "$failures" -eq 0 ]; then
  echo "feature commands of quelmo.exe under wine: PASS"
else
  echo "feature commands of quelmo.exe under wine: FAIL ($failures)"
  exit 1
fi
