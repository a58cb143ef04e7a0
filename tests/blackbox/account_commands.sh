#!/usr/bin/env bash
# invite, admin, email, plan and reset-password of the built program against
# quelmo-devnet: the cases of tests/cases/account_commands.sh, then `admin
# --open` and `email --open` with a recording xdg-open.
# Usage: account_commands.sh <quelmo> <build directory>
set -uo pipefail

quelmo=$1
devnet=$2/testing/quelmo-devnet
WORK=$(mktemp -d)
devnet_pid=
failures=0
cleanup() {
  if [ -n "$devnet_pid" ]; then kill "$devnet_pid" 2>/dev/null; wait "$devnet_pid" 2>/dev/null; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL account_commands: $*"
  failures=$((failures + 1))
}

# shellcheck source=../cases/account_commands.sh
source "$(dirname "$0")/../cases/account_commands.sh"

platform() { echo linux; }
native_path() { printf '%s' "$1"; }
# xdg-open is the recorder below, found first in PATH.
run_quelmo() {
  local out=$1 err=$2
  shift 2
  PATH="$WORK/bin:$PATH" timeout 60 "$quelmo" "$@" >"$out" 2>"$err"
}

# shellcheck source=../../testing/start_devnet.sh
. "$(dirname "$0")/../../testing/start_devnet.sh"
start_devnet "$devnet" "$WORK/devnet.out" || { echo "FAIL account_commands: quelmo-devnet did not start"; exit 1; }
url=$control

mkdir -p "$WORK/bin"
cat >"$WORK/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$WORK/xdg-open.args"
exit \$(cat "$WORK/xdg-open.status" 2>/dev/null || echo 0)
SCRIPT
chmod +x "$WORK/bin/xdg-open"

setup_fixtures "$quelmo" "$url" "$WORK" || { echo "FAIL account_commands: fixtures"; exit 1; }
cases

# The URL handler gets exactly the page, as one argument.
opened() { [ "$(cat "$WORK/xdg-open.args" 2>/dev/null)" = "$(printf '1\n%s' "$1")" ]; }
check all admin-open 0 '管理控制台：https://control.quelmo.example/admin' "" -- admin --open
opened https://control.quelmo.example/admin || fail "admin --open: xdg-open got $(cat "$WORK/xdg-open.args")"
rm -f "$WORK/xdg-open.args"
check all email-open 0 '邮箱管理：https://control.quelmo.example/admin#account' "" -- email --open
opened 'https://control.quelmo.example/admin#account' || fail "email --open: xdg-open got $(cat "$WORK/xdg-open.args")"
rm -f "$WORK/xdg-open.args"
check all admin-no-open 0 '管理控制台：https://control.quelmo.example/admin' "" -- admin
[ -e "$WORK/xdg-open.args" ] && fail "admin without --open started xdg-open"

echo 4 >"$WORK/xdg-open.status"
check all admin-open-fails 1 '管理控制台：https://control.quelmo.example/admin' \
  'quelmo: 浏览器未打开，请复制上方地址：xdg-open: exit status 4' -- admin --open
check all email-open-fails 1 '邮箱管理：https://control.quelmo.example/admin#account' \
  'quelmo: xdg-open: exit status 4' -- email --open
rm "$WORK/bin/xdg-open"
timeout 60 env PATH="$WORK/bin" "$quelmo" admin --open >"$WORK/out" 2>"$WORK/err"
[ "$(cat "$WORK/err")" = 'quelmo: 浏览器未打开，请复制上方地址：starting xdg-open: exec: "xdg-open": executable file not found in $PATH' ] ||
  fail "admin --open without xdg-open: $(cat "$WORK/err")"

check_no_secrets
if [ "$failures" -eq 0 ]; then echo "PASS account_commands"; else exit 1; fi
