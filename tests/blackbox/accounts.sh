#!/usr/bin/env bash
# login and logout of the built program against quelmo-devnet: the stored
# session file, its modes, the end of the session on the server, and the HTTPS
# library loaded only by commands that reach the coordination server.
# Usage: accounts.sh <quelmo> <build directory>
set -euo pipefail

quelmo=$1
devnet=$2/testing/quelmo-devnet
# shellcheck source=../../testing/start_devnet.sh
. "$(dirname "$0")/../../testing/start_devnet.sh"
work=$(mktemp -d)
devnet_pid=
cleanup() {
  if [ -n "$devnet_pid" ]; then kill "$devnet_pid" 2>/dev/null || true; wait "$devnet_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL accounts: $*"; exit 1; }

if ldd "$quelmo" | grep -q libcurl; then fail "quelmo is linked against libcurl"; fi

start_devnet "$devnet" "$work/devnet.out" || fail "no stand-in"
url=$control
state=$work/state

# A command that stays on this machine never loads libcurl; login does.
LD_DEBUG=libs "$quelmo" version --socket="$daemon" >/dev/null 2>"$work/version.libs" || true
if grep -q "libcurl" "$work/version.libs"; then fail "version loaded libcurl"; fi

"$quelmo" login --control-url="$url" --register --username=alice --password=pw-canary-1 \
  --statedir="$state" >"$work/out" 2>"$work/err" || fail "register: $(cat "$work/err")"
grep -qx "quelmo: logged in to $url as alice" "$work/out" || fail "summary: $(cat "$work/out")"
grep -q "^note: --password is visible" "$work/err" || fail "no --password note"
[ "$(stat -c %a "$state")" = 700 ] || fail "state directory mode $(stat -c %a "$state")"
[ "$(stat -c %a "$state/session.json")" = 600 ] || fail "session file mode"
[ "$(ls "$state")" = session.json ] || fail "left in the state directory: $(ls "$state")"

LD_DEBUG=libs "$quelmo" login --statedir="$state" >"$work/out" 2>"$work/login.libs" ||
  fail "verify: $(grep -v '^ *[0-9]*:' "$work/login.libs")"
grep -q "libcurl" "$work/login.libs" || fail "login did not load libcurl"
grep -qx "  role:      administrator (this account can approve machines and invite people)" \
  "$work/out" || fail "verify summary: $(cat "$work/out")"

cp "$state/session.json" "$work/saved.json"
"$quelmo" logout --socket="$daemon" --statedir="$state" >"$work/out" 2>"$work/err" ||
  fail "logout: $(cat "$work/err")"
grep -qx "  ended on server: the session token no longer works anywhere" "$work/out" ||
  fail "logout summary: $(cat "$work/out")"
[ ! -e "$state/session.json" ] || fail "session file kept after logout"

# The old token no longer works: verifying it deletes it again.
cp "$work/saved.json" "$state/session.json"
if "$quelmo" login --statedir="$state" >"$work/out" 2>"$work/err"; then fail "stale token accepted"; fi
grep -q "is no longer valid (accounts: session expired or revoked); it has been removed" \
  "$work/err" || fail "stale token message: $(cat "$work/err")"
[ ! -e "$state/session.json" ] || fail "stale session kept"

if grep -rq "pw-canary-1" "$work"/out "$work"/err; then fail "the password was printed"; fi
echo "PASS accounts"
