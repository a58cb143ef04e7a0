#!/usr/bin/env bash
# `quelmo status` on a large ovrelnet, as whole processes: the table and the
# JSON output against curl fetching the same 10,000-peer status from nginx,
# side by side in one run. The status is produced once by the stand-in daemon
# and served by nginx as a file, so the server is never the slower side.
# Targets: each at most 3x `curl -o /dev/null`, at most 0.15x `curl | jq .`,
# peak resident memory at most 32 MiB.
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
# shellcheck source=nginx.sh
. "$root/bench/nginx.sh"
trap 'kill $devnet_pid 2>/dev/null || true; stop_nginx; rm -rf "$work"' EXIT

# shellcheck source=../testing/start_devnet.sh
. "$root/testing/start_devnet.sh"
start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" --peers="$peers"
curl -sf -o "$work/status.json" "http://$daemon/localapi/status"
kill "$devnet_pid"
wait "$devnet_pid" 2>/dev/null || true
devnet_pid=

start_nginx "$work/nginx" "
    location = /localapi/status {
      alias $work/status.json;
      default_type application/json;
    }"
server=$nginx_addr
url="http://$server/localapi/status"
size=$(curl -sf "$url" | wc -c)
rows=$("$build/quelmo" status --socket="$server" --peers | wc -l)
echo "status of $peers peers: $size bytes of JSON, $((rows - 1)) table rows, served by nginx"

rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
rss_table=$(rss "$build/quelmo" status --socket="$server")
rss_json=$(rss "$build/quelmo" status --json --socket="$server")
quelmo_status="$build/quelmo status --socket=$server"

# Every command runs through the same shell, whose start-up hyperfine subtracts.
hyperfine --shell=bash --warmup 3 --runs "${RUNS:-30}" --export-json "$work/status.json.times" \
  -n "curl -o /dev/null" "curl -s -o /dev/null $url" \
  -n "curl | jq ." "curl -s $url | jq . >/dev/null" \
  -n "quelmo status" "$quelmo_status >/dev/null" \
  -n "quelmo status --json" "$quelmo_status --json >/dev/null" >/dev/null

python3 - "$work/status.json.times" "$rss_table" "$rss_json" <<'PY'
import json, sys
medians = {r["command"]: r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"]}
rss = {"quelmo status": int(sys.argv[2]) / 1024, "quelmo status --json": int(sys.argv[3]) / 1024}
curl, jq = medians["curl -o /dev/null"], medians["curl | jq ."]
print(f"{'curl -o /dev/null':22s} {curl:8.2f} ms (median)")
print(f"{'curl | jq .':22s} {jq:8.2f} ms")
ok = True
for name in ("quelmo status", "quelmo status --json"):
    m = medians[name]
    good = m / curl <= 3 and m / jq <= 0.15 and rss[name] <= 32
    ok = ok and good
    print(f"{name:22s} {m:8.2f} ms   {m / curl:5.2f}x curl (<= 3x)   {m / jq:5.2f}x curl | jq (<= 0.15x)"
          f"   peak RSS {rss[name]:5.1f} MiB (<= 32){'' if good else '   MISSED'}")
print("all targets met" if ok else "a target was missed")
sys.exit(0 if ok else 1)
PY
