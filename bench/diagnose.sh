#!/usr/bin/env bash
# `quelmo diagnose` against the stand-in ovrelnet whose probes each take the
# same set time: the coordination server's health answer, the netcheck, and
# each peer's pair of pings. The probes run side by side, so the whole command
# should take about one probe's time (target: at most the slowest probe +
# 10%), not their sum. Name lookups answer at once from a local table.
# Usage: bench/diagnose.sh [build-dir] [probe-time]   (default: out/linux, brought up to date first; 2s)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/out/linux}
probe=${2:-2s}
resolver=$build/testing/libquelmo_offline_resolver.so
# shellcheck source=build.sh
. "$root/bench/build.sh"
bench_build "$build" quelmo quelmo-devnet quelmo_offline_resolver
work=$(mktemp -d)
devnet_pid=
trap 'kill $devnet_pid 2>/dev/null || true; rm -rf "$work"' EXIT

# shellcheck source=../testing/start_devnet.sh
. "$root/testing/start_devnet.sh"
start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" --control-in-prefs --probe-time="$probe"

export QUELMO_OFFLINE_HOSTS="laptop.ovrel.example=100.64.0.1"
diagnose="env LD_PRELOAD=$resolver $build/quelmo diagnose --socket=$daemon"

# Every probe must have answered, or the time says nothing.
$diagnose >"$work/report.txt"
for line in "  ✓ 协调服务：可访问" "  ✓ UDP 与 NAT：" "到其他设备的连接：测试了 5 台在线设备"; do
  grep -qF -- "$line" "$work/report.txt" || { echo "no '$line' in:"; cat "$work/report.txt"; exit 1; }
done

hyperfine -N --warmup 1 --runs "${RUNS:-5}" --export-json "$work/diagnose.json" \
  -n "quelmo diagnose" "$diagnose" >/dev/null

python3 - "$work/diagnose.json" "$probe" <<'PY'
import json, re, sys
run = json.load(open(sys.argv[1]))["results"][0]
value, unit = re.fullmatch(r"([0-9.]+)(ms|s)", sys.argv[2]).groups()
probe = float(value) * (1 if unit == "ms" else 1000)
wall = run["median"] * 1000
print(f"{'slowest probe':24s} {probe:8.0f} ms (each probe takes this long)")
print(f"{run['command']:24s} {wall:8.0f} ms (median, max {run['max'] * 1000:.0f} ms)"
      f"   ratio to the slowest probe {wall / probe:.3f}x (target <= 1.10x)")
PY
