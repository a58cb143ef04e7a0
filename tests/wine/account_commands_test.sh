#!/usr/bin/env bash
# The account-command cases of tests/cases/account_commands.sh against
# quelmo.exe under wine, with the Linux quelmo-devnet on loopback; then `admin
# --open` with a recording program standing in for rundll32.exe.
#
#   account_commands_test.sh <windows build dir> <linux build dir>
set -uo pipefail
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
exe=$win/quelmo.exe
recorder=$win/cmd/launcher/recorder.exe
devnet=$linux/testing/quelmo-devnet
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WORK=$(mktemp -d)
failures=0
devnet_pid=
system32=
cleanup() {
  if [ -n "$devnet_pid" ]; then kill "$devnet_pid" 2>/dev/null; wait "$devnet_pid" 2>/dev/null; fi
  # The prefix gets its own rundll32.exe back.
  if [ -n "$system32" ] && [ -f "$WORK/rundll32.exe" ]; then
    cp "$WORK/rundll32.exe" "$system32/rundll32.exe"
    rm -f "$system32/rundll32.exe".{record,release,ended}
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# shellcheck source=../cases/account_commands.sh
source "$(dirname "$0")/../cases/account_commands.sh"

platform() { echo windows; }
native_path() { printf 'Z:%s' "${1//\//\\}"; }
run_quelmo() {
  local out=$1 err=$2
  shift 2
  timeout 120 wine "$exe" "$@" >"$out" 2>"$err"
}

export WINEPREFIX=${WINEPREFIX:-$linux/../wineprefix}
bash "$(dirname "$0")/prefix.sh" || exit 1

# shellcheck source=../../testing/start_devnet.sh
. "$(dirname "$0")/../../testing/start_devnet.sh"
start_devnet "$devnet" "$WORK/devnet.out" || { echo "quelmo.exe account commands: FAIL (quelmo-devnet did not start)"; exit 1; }
url=$control

setup_fixtures "$linux/quelmo" "$url" "$WORK" || { echo "FAIL: fixtures"; exit 1; }
cases

# admin --open starts rundll32.exe from the system directory with exactly the
# two arguments, and waits for it. The recorder stands in for it until the end.
system32=$WINEPREFIX/drive_c/windows/system32
cp "$system32/rundll32.exe" "$WORK/rundll32.exe"
cp "$recorder" "$system32/rundll32.exe"
rm -f "$system32/rundll32.exe".{record,release,ended}
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;rundll32.exe=n" timeout 120 wine "$exe" admin --open \
  >"$WORK/open.out" 2>"$WORK/open.err" &
opener=$!
for _ in $(seq 300); do
  [ -f "$system32/rundll32.exe.record" ] && break
  sleep 0.2
done
sleep 1
kill -0 "$opener" 2>/dev/null || fail "admin --open ended before its URL handler"
: >"$system32/rundll32.exe.release"
wait "$opener"
status=$?
[ "$status" = 0 ] || fail "admin --open: exit status $status: $(cat "$WORK/open.err")"
got=$(grep '^arg' "$system32/rundll32.exe.record" 2>/dev/null | tr -d '\r')
want=$'arg0=C:\\windows\\system32\\rundll32.exe\narg1=url.dll,FileProtocolHandler\narg2=https://control.quelmo.example/admin'
[ "${got,,}" = "${want,,}" ] || fail "admin --open: the URL handler got:
$got
want:
$want"
grep -qx 'released' "$system32/rundll32.exe.ended" 2>/dev/null || fail "admin --open: the handler was not waited for"

check_no_secrets
if [ "$failures" -eq 0 ]; then
  echo "quelmo.exe account commands under wine: PASS"
else
  echo "quelmo.exe account commands under wine: FAIL ($failures)"
  exit 1
fi
