#!/usr/bin/env bash
# ping, netcheck, diagnose and bug-report against quelmo-devnet. Name lookups
# are answered by the offline resolver, so no case asks a DNS server: the
# node's own name resolves to its address, every other name fails.
# Usage: diagnostics.sh <quelmo or quelmo.exe> <Linux build directory>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin diagnostics "$1" "$2"
resolver=$build/testing/libquelmo_offline_resolver.so
[ -f "$resolver" ] || { fail "no $resolver"; harness_end; }
# Wine looks names up through the same C library, so the resolver serves both.
run_env=(LD_PRELOAD="$resolver" QUELMO_OFFLINE_HOSTS="laptop.ovrel.example=100.64.0.1")

start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" --control-in-prefs ||
  { fail "no stand-in"; harness_end; }
track "$devnet_pid"

# line <name> <line of standard output> -- <args...>: a command that succeeds
# silently on standard error and prints this line among others.
line() {
  local name=$1 want=$2
  shift 3
  run_quelmo "$name" "$@" --socket="$daemon"
  expect "$name" 0 - ''
  expect_line "$name" "$want"
}

line ping "1 sent, 1 received, 0% loss" -- ping 100.64.0.4 --count=1
line ping-relay "attempt 1: 48.2ms via relay:3 (100.64.0.2)" -- ping 100.64.0.2 --count=1
line ping-json '  "Received": 1,' -- ping 100.64.0.4 --count=1 --json
run_quelmo ping-none ping 100.64.0.99 --count=1 --socket="$daemon"
expect ping-none 1 - 'quelmo: no reply from 100.64.0.99 in 1 attempts'
expect_line ping-none "1 sent, 0 received, 100% loss"
line netcheck "udp:              reachable" -- netcheck
line netcheck-json '  "UDPv4": true,' -- netcheck --json
paths="测试了 5 台在线设备：hk-gateway（直连 38 毫秒）、lab-v6（直连 4 毫秒）、nas（直连 1 毫秒）；phone（中继 48 毫秒）、build-runner（中继 1312 毫秒）"
line diagnose "一键体检：一切正常：$paths" -- diagnose --timeout=10s
line diagnose-state "  ✓ Quelmo 服务：已连接，本机地址 100.64.0.1" -- diagnose --timeout=10s
line diagnose-name "  ✓ 设备名解析（RidavIZE）：laptop.ovrel.example → 100.64.0.1" -- diagnose --timeout=10s
line diagnose-paths "  · 到其他设备的连接：$paths" -- diagnose --timeout=10s
line diagnose-mtu "  ✓ 隧道 MTU：1280 字节（IPv6 最小值，几乎所有网络都能通过）" -- diagnose --timeout=10s
line diagnose-dns "DNS laptop.ovrel.example：100.64.0.1" -- diagnose --timeout=10s
line diagnose-dns-failed "DNS control.quelmo.example：解析失败：请检查系统 DNS 设置与 Quelmo DNS 健康信息" -- diagnose --timeout=10s
line diagnose-peer "隧道可达 · 直连 · 1.8 ms。 此测试不验证应用端口；访问失败时请测试所需 TCP 端口。" -- diagnose nas --timeout=10s
line diagnose-json '  "Checkup": {' -- diagnose --json --timeout=10s
line diagnose-json-dns '    "laptop.ovrel.example": "100.64.0.1"' -- diagnose --json --timeout=10s
line bug-report "--- END QUELMO BUG REPORT ---" -- bug-report
line bug-report-daemon "quelmod:      1.80.2-stand-in" -- bug-report

# Last, as it takes the node down: a node that is not connected.
run_quelmo down down --socket="$daemon"
expect down 0 - ''

line diagnose-stopped "一键体检：未连接：网络环境正常，连接后即可使用。" -- diagnose --timeout=10s

# A coordination server that takes the health request and never answers: the
# report still comes at the command's deadline, the server marked unreachable.
kill "$devnet_pid" 2>/dev/null
wait "$devnet_pid" 2>/dev/null
start_devnet "$build/testing/quelmo-devnet" "$work/devnet-hung.out" --control-in-prefs \
  --control-hang=/health || { fail "no stand-in with a silent coordination server"; harness_end; }
track "$devnet_pid"
started=$EPOCHREALTIME
line diagnose-hung-control '    "verdict": "有问题：协调服务——连不上 127.0.0.1（context deadline exceeded）",' \
  -- diagnose --json --timeout=2s
# Start-up under wine on a busy machine included; a wait for the server's
# silence would take 30 s or more.
awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { exit !(b - a < 10) }' ||
  fail "diagnose-hung-control: took more than 10 s with a 2 s deadline"

harness_end
