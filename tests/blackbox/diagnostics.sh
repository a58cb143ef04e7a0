#!/usr/bin/env bash
# ping, netcheck and diagnose of a built program against quelmo-devnet. The
# wine run passes "wine" as the runner, so Linux and Windows share this list.
# Usage: diagnostics.sh <quelmo> <linux build directory> [runner]
set -uo pipefail

quelmo=$1
devnet=$2/testing/quelmo-devnet
runner=${3:-}
work=$(mktemp -d)
devnet_pid=
failures=0
cleanup() {
  if [ -n "$devnet_pid" ]; then kill "$devnet_pid" 2>/dev/null || true; wait "$devnet_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL diagnostics: $*"; failures=$((failures + 1)); }

"$devnet" --daemon=127.0.0.1:0 --control=127.0.0.1:0 >"$work/devnet.out" 2>&1 &
devnet_pid=$!
for _ in $(seq 50); do
  grep -q "control stand-in listening" "$work/devnet.out" && break
  sleep 0.1
done
daemon=$(sed -n 's/^quelmod stand-in listening on //p' "$work/devnet.out")
[ -n "$daemon" ] || { echo "FAIL diagnostics: quelmo-devnet did not start"; exit 1; }

# check <name> <want status> <line that must appear> -- <args...>
# Windows consoles and pipes may add \r; the texts must otherwise arrive intact.
check() {
  local name=$1 want=$2 line=$3
  shift 4
  timeout 120 $runner "$quelmo" "$@" --socket="$daemon" >"$work/$name.out" 2>"$work/$name.err"
  local got=$?
  [ "$got" = "$want" ] || fail "$name: exit status $got, want $want: $(cat "$work/$name.err")"
  tr -d '\r' <"$work/$name.out" | grep -qxF -- "$line" ||
    fail "$name: no line '$line' in: $(cat "$work/$name.out")"
}

check ping 0 "1 sent, 1 received, 0% loss" -- ping 100.64.0.4 --count=1
check ping-relay 0 "attempt 1: 48.2ms via relay:3 (100.64.0.2)" -- ping 100.64.0.2 --count=1
check ping-json 0 '  "Received": 1,' -- ping 100.64.0.4 --count=1 --json
check ping-none 1 "1 sent, 0 received, 100% loss" -- ping 100.64.0.99 --count=1
check netcheck 0 "udp:              reachable" -- netcheck
check netcheck-json 0 '  "UDPv4": true,' -- netcheck --json
check diagnose 0 "  ✓ Quelmo 服务：已连接，本机地址 100.64.0.1" -- diagnose --timeout=10s
check diagnose-info 0 "  ✓ 隧道 MTU：1280 字节（IPv6 最小值，几乎所有网络都能通过）" -- diagnose --timeout=10s
check diagnose-json 0 '  "Checkup": {' -- diagnose --json --timeout=10s

[ "$failures" -eq 0 ] || exit 1
