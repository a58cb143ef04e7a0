#!/usr/bin/env bash
# `quelmo status` on a large ovrelnet, as whole processes: the table and the
# JSON output against `curl -s .../localapi/status | jq .` on the same
# 10,000-peer status from the stand-in daemon (target: each at most half of it).
# Usage: bench/status.sh [build-dir] [peers]   (default: out/linux, built if missing; 10000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/out/linux}
peers=${2:-10000}
if [ ! -x "$build/quelmo" ] || [ ! -x "$build/testing/quelmo-devnet" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target quelmo quelmo-devnet
fi
work=$(mktemp -d)
trap 'kill ${devnet:-} 2>/dev/null || true; rm -rf "$work"' EXIT

daemon=127.0.0.1:41195
"$build/testing/quelmo-devnet" --daemon="$daemon" --control=127.0.0.1:41196 --peers="$peers" \
  >/dev/null &
devnet=$!
for _ in $(seq 100); do curl -fs "http://$daemon/localapi/version" >/dev/null && break; sleep 0.1; done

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
