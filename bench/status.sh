#!/usr/bin/env bash
# `quelmo status` on a large ovrelnet, as whole processes: the table and the
# JSON output against `curl -s .../localapi/status | jq .` on the same
# 10,000-peer status from the stand-in daemon (target: each at most half of it).
# Usage: bench/status.sh [build-dir] [peers]   (default: out/linux, brought up to date first; 10000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/out/linux}
peers=${2:-10000}
# shellcheck source=build.sh
. "$root/bench/build.sh"
bench_build "$build" quelmo quelmo-devnet
work=$(mktemp -d)
devnet_pid=
trap 'kill $devnet_pid 2>/dev/null || true; rm -rf "$work"' EXIT

# shellcheck source=../testing/start_devnet.sh
. "$root/testing/start_devnet.sh"
start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" --peers="$peers"

url="http://$daemon/localapi/status"
size=$(curl -s "$url" | wc -c)
rows=$("$build/quelmo" status --socket="$daemon" --peers | wc -l)
echo "status of $peers peers: $size bytes of JSON, $((rows - 1)) table rows"

# Every command runs through the same shell, whose start-up hyperfine subtracts.
hyperfine --shell=bash --warmup 3 --runs "${RUNS:-30}" --export-json "$work/status.json" \
  -n "curl | jq ." "curl -s $url | jq . >/dev/null" \
  -n "quelmo status" "$build/quelmo status --socket=$daemon >/dev/null" \
  -n "quelmo status --json" "$build/quelmo status --json --socket=$daemon >/dev/null" >/dev/null

python3 - "$work/status.json" <<'PY'
import json, sys
results = [(r["command"], r["median"] * 1000) for r in json.load(open(sys.argv[1]))["results"]]
(c, cm), rest = results[0], results[1:]
print(f"{c:24s} {cm:8.2f} ms (median)")
for name, m in rest:
    print(f"{name:24s} {m:8.2f} ms   ratio to curl | jq {m / cm:.2f}x (target <= 0.5x)")
PY
