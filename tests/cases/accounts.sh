#!/usr/bin/env bash
# login and logout against quelmo-devnet: the stored session file and, on
# Linux, its modes (Windows keeps an access list, which wine does not), the end
# of the session on the server, and on Linux the HTTPS library loaded only by
# commands that reach the coordination server (Windows has it in the system).
# Usage: accounts.sh <quelmo or quelmo.exe> <Linux build directory>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin accounts "$1" "$2"

start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" || { fail "no stand-in"; harness_end; }
track "$devnet_pid"
url=$control
state=$work/state
note='note: --password is visible to other users of this machine (process list) and is kept in your shell history; omit it to be prompted instead'

if [ "$platform" = linux ]; then
  ldd "$quelmo" >"$work/ldd"
  grep libcurl "$work/ldd" >/dev/null && fail "quelmo is linked against libcurl"
  # A command that stays on this machine never loads libcurl.
  run_env=(LD_DEBUG=libs)
  run_quelmo version-libs version --socket="$daemon"
  grep libcurl "$work/version-libs.err" >/dev/null && fail "version loaded libcurl"
  run_env=()
fi

check register 0 - "$note" -- login --control-url="$url" --register \
  --username=alice --password=pw-canary-1 --statedir="$(native_path "$state")"
expect_line register "quelmo: logged in to $url as alice"
[ "$(ls "$state")" = session.json ] || fail "left in the state directory: $(ls "$state")"
if [ "$platform" = linux ]; then
  [ "$(stat -c %a "$state")" = 700 ] || fail "state directory mode $(stat -c %a "$state")"
  [ "$(stat -c %a "$state/session.json")" = 600 ] || fail "session file mode"
fi

check verify 0 - '' -- login --statedir="$(native_path "$state")"
expect_line verify "  role:      administrator (this account can approve machines and invite people)"
if [ "$platform" = linux ]; then
  # login loads it.
  run_env=(LD_DEBUG=libs)
  run_quelmo verify-libs login --statedir="$state"
  grep libcurl "$work/verify-libs.err" >/dev/null || fail "login did not load libcurl"
  run_env=()
fi

cp "$state/session.json" "$work/saved.json"
check logout 0 - '' -- logout --socket="$daemon" --statedir="$(native_path "$state")"
expect_line logout "  ended on server: the session token no longer works anywhere"
[ ! -e "$state/session.json" ] || fail "session file kept after logout"

# The old token no longer works: verifying it deletes it again.
cp "$work/saved.json" "$state/session.json"
check stale 1 '' "quelmo: the stored session for $url is no longer valid (accounts: session expired or revoked); it has been removed — run \`quelmo login --control-url=$url --username=<you>\`" \
  -- login --statedir="$(native_path "$state")"
[ ! -e "$state/session.json" ] || fail "stale session kept"

grep -rF pw-canary-1 "$work"/*.out "$work"/*.err >/dev/null && fail "the password was printed"
harness_end
