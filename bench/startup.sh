#!/usr/bin/env bash
# Start-up cost of quelmo, measured as whole processes side by side:
#   1. `quelmo version` with no daemon vs a dynamically linked C++ hello-world (target: within 2x);
#   2. `quelmo version` vs `curl -s .../localapi/version`, the daemon's answer served by nginx
#      (target: at most half).
# Usage: bench/startup.sh [build-dir]   (default: out/linux, brought up to date first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/out/linux}
# shellcheck source=build.sh
. "$root/bench/build.sh"
bench_build "$build" quelmo
work=$(mktemp -d)
# shellcheck source=nginx.sh
. "$root/bench/nginx.sh"
trap 'stop_nginx; rm -rf "$work"' EXIT

printf '#include <iostream>\nint main() { std::cout << "hello\\n"; }\n' > "$work/hello.cpp"
g++ -O2 -o "$work/hello" "$work/hello.cpp"

start_nginx "$work/nginx" "
    location = /localapi/version {
      default_type application/json;
      return 200 '{\"Version\":\"1.80.2\"}';
    }"
daemon=$nginx_addr
closed=127.0.0.1:1

hyperfine -N --warmup 20 --runs 300 --export-json "$work/nodaemon.json" \
  -n hello "$work/hello" \
  -n "quelmo version (no daemon)" "$build/quelmo version --socket=$closed" >/dev/null
hyperfine -N --warmup 20 --runs 300 --export-json "$work/daemon.json" \
  -n curl "curl -s http://$daemon/localapi/version" \
  -n "quelmo version (nginx)" "$build/quelmo version --socket=$daemon" >/dev/null

python3 - "$work/nodaemon.json" "$work/daemon.json" <<'PY'
import json, sys
def medians(path):
    return [(r["command"], r["median"] * 1000) for r in json.load(open(path))["results"]]
(h, hm), (q, qm) = medians(sys.argv[1])
print(f"{h:32s} {hm:7.2f} ms (median)")
print(f"{q:32s} {qm:7.2f} ms   ratio to hello-world {qm / hm:.2f}x (target <= 2x)")
(c, cm), (q, qm) = medians(sys.argv[2])
print(f"{c:32s} {cm:7.2f} ms (median)")
print(f"{q:32s} {qm:7.2f} ms   ratio to curl {qm / cm:.2f}x (target <= 0.5x)")
PY
