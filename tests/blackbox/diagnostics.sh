#!/usr/bin/env bash
# ping, netcheck, diagnose and bug-report of a built program against
# quelmo-devnet. The wine run passes "wine" as the runner, so Linux and Windows
# share this list. Name lookups are answered by the offline resolver, so no
# case asks a DNS server: the node's own name resolves to its address, every
# other name fails.
# Usage: diagnostics.sh <quelmo> <linux build directory> [runner]
set -uo pipefail

quelmo=$1
devnet=$2/testing/quelmo-devnet
# shellcheck source=../../testing/start_devnet.sh
. "$(dirname "$0")/../../testing/start_devnet.sh"
resolver=$2/testing/libquelmo_offline_resolver.so
runner=${3:-}
[ -f "$resolver" ] || { echo "FAIL diagnostics: no $resolver"; exit 1; }
export QUELMO_OFFLINE_HOSTS="laptop.ovrel.example=100.64.0.1"
work=$(mktemp -d)
devnet_pid=
failures=0
cleanup() {
  if [ -n "$devnet_pid" ]; then kill "$devnet_pid" 2>/dev/null || true; wait "$devnet_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL diagnostics: $*"; failures=$((failures + 1)); }

start_devnet "$devnet" "$work/devnet.out" --control-in-prefs ||
  { echo "FAIL diagnostics: no stand-in"; exit 1; }

# check <name> <want status> <line that must appear> -- <args...>
# Windows consoles and pipes may add \r; the texts must otherwise arrive intact.
check() {
  local name=$1 want=$2 line=$3
  shift 4
  LD_PRELOAD=$resolver timeout 120 $runner "$quelmo" "$@" --socket="$daemon" \
    >"$work/$name.out" 2>"$work/$name.err"
  local got=$?
  [ "$got" = "$want" ] || fail "$name: exit status $got, want $want: $(cat "$work/$name.err")"
  # grep reads to the end: with -q it may stop at the match, and tr, cut off,
  # would fail the pipeline.
  tr -d '\r' <"$work/$name.out" | grep -xF -- "$line" >/dev/null ||
    fail "$name: no line '$line' in: $(cat "$work/$name.out")"
}

check ping 0 "1 sent, 1 received, 0% loss" -- ping 100.64.0.4 --count=1
check ping-relay 0 "attempt 1: 48.2ms via relay:3 (100.64.0.2)" -- ping 100.64.0.2 --count=1
check ping-json 0 '  "Received": 1,' -- ping 100.64.0.4 --count=1 --json
check ping-none 1 "1 sent, 0 received, 100% loss" -- ping 100.64.0.99 --count=1
check netcheck 0 "udp:              reachable" -- netcheck
check netcheck-json 0 '  "UDPv4": true,' -- netcheck --json
paths="测试了 5 台在线设备：hk-gateway（直连 38 毫秒）、lab-v6（直连 4 毫秒）、nas（直连 1 毫秒）；phone（中继 48 毫秒）、build-runner（中继 1312 毫秒）"
check diagnose 0 "一键体检：一切正常：$paths" -- diagnose --timeout=10s
check diagnose-state 0 "  ✓ Quelmo 服务：已连接，本机地址 100.64.0.1" -- diagnose --timeout=10s
check diagnose-name 0 "  ✓ 设备名解析（RidavIZE）：laptop.ovrel.example → 100.64.0.1" -- diagnose --timeout=10s
check diagnose-paths 0 "  · 到其他设备的连接：$paths" -- diagnose --timeout=10s
check diagnose-mtu 0 "  ✓ 隧道 MTU：1280 字节（IPv6 最小值，几乎所有网络都能通过）" -- diagnose --timeout=10s
check diagnose-dns 0 "DNS laptop.ovrel.example：100.64.0.1" -- diagnose --timeout=10s
check diagnose-dns-failed 0 "DNS control.quelmo.example：解析失败：请检查系统 DNS 设置与 Quelmo DNS 健康信息" -- diagnose --timeout=10s
check diagnose-peer 0 "隧道可达 · 直连 · 1.8 ms。 此测试不验证应用端口；访问失败时请测试所需 TCP 端口。" -- diagnose nas --timeout=10s
check diagnose-json 0 '  "Checkup": {' -- diagnose --json --timeout=10s
check diagnose-json-dns 0 '    "laptop.ovrel.example": "100.64.0.1"' -- diagnose --json --timeout=10s
check bug-report 0 "--- END QUELMO BUG REPORT ---" -- bug-report
check bug-report-daemon 0 "quelmod:      1.80.2-stand-in" -- bug-report

# Last, as it takes the node down: a node that is not connected.
timeout 120 $runner "$quelmo" down --socket="$daemon" >"$work/down.out" 2>&1 ||
  fail "down: $(cat "$work/down.out")"
check diagnose-stopped 0 "一键体检：未连接：网络环境正常，连接后即可使用。" -- diagnose --timeout=10s

# A coordination server that takes the health request and never answers: the
# report still comes at the command's deadline, the server marked unreachable.
kill "$devnet_pid" 2>/dev/null
wait "$devnet_pid" 2>/dev/null
start_devnet "$devnet" "$work/devnet-hung.out" --control-in-prefs --control-hang=/health ||
  { echo "FAIL diagnostics: no stand-in with a silent coordination server"; exit 1; }
started=$(date +%s%N)
check diagnose-hung-control 0 '    "verdict": "有问题：协调服务——连不上 127.0.0.1（context deadline exceeded）",' \
  -- diagnose --json --timeout=2s
took=$((($(date +%s%N) - started) / 1000000))
# Start-up under wine on a busy machine included; a wait for the server's
# silence would take 30 s or more.
[ "$took" -lt 10000 ] || fail "diagnose-hung-control: took $took ms with a 2 s deadline"

[ "$failures" -eq 0 ] || exit 1
