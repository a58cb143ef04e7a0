#!/usr/bin/env bash
# Peak resident memory of `quelmo status` and `quelmo login` against a daemon
# and a coordination server that send the worst answers they can: endless
# nesting, endless strings, oversized valid JSON, huge error bodies, and
# arrays of countless tiny values. Each must end with a one-line error (or a
# result) and stay under the target (64 MiB).
# Usage: bench/hostile.sh [build-dir]   (default: out/linux, brought up to date first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/out/linux}
# shellcheck source=build.sh
. "$root/bench/build.sh"
bench_build "$build" quelmo
work=$(mktemp -d)
trap 'kill ${server:-} 2>/dev/null || true; rm -rf "$work"' EXIT

# Every request gets the answer of the current case, whatever its method and
# path: the case is named in a file the script rewrites before each case (read
# every 50 ms; an empty or unreadable file keeps the case there was).
cat >"$work/server.py" <<'PY'
import http.server, socketserver, sys

MiB = 1 << 20

def endless(prefix, fill, total):
    yield prefix
    chunk = fill * (64 * 1024 // len(fill))
    sent = len(prefix)
    while sent < total:
        yield chunk
        sent += len(chunk)

CASES = {
    # (status, generator of the body)
    "nested": (200, lambda: endless(b'{"Unknown":', b"[", 200 * MiB)),
    "string": (200, lambda: endless(b'{"BackendState":"', b"a", 200 * MiB)),
    "number": (200, lambda: endless(b'{"Peers":', b"1", 200 * MiB)),
    "padded": (200, lambda: endless(b'{"BackendState":"Running"', b" ", 200 * MiB)),
    "tiny-values": (200, lambda: endless(b'{"Health":[""', b',""', 200 * MiB)),
    "error-body": (500, lambda: endless(b"", b"x", 200 * MiB)),
    "error-json": (500, lambda: endless(b'{"Error":"', b"\\u001b", 200 * MiB)),
}

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def answer(self):
        name = self.server.case
        status, body = CASES[name]
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            for piece in body():
                self.wfile.write(piece)
        except (BrokenPipeError, ConnectionResetError):
            pass
    do_GET = do_POST = answer

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

srv = Server(("127.0.0.1", 0), Handler)
srv.case = "nested"
print(srv.server_address[1], flush=True)
import threading, os, time
def watch(path):
    while True:
        try:
            srv.case = open(path).read().strip() or srv.case
        except OSError:
            pass
        time.sleep(0.05)
threading.Thread(target=watch, args=(sys.argv[1],), daemon=True).start()
srv.serve_forever()
PY

echo nested >"$work/case"
python3 "$work/server.py" "$work/case" >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
addr=127.0.0.1:$(cat "$work/port")

limit_kib=$((64 * 1024))
worst=0
printf '%-12s %-8s %10s  %s\n' case command "peak KiB" "outcome"
for c in nested string number padded tiny-values error-body error-json; do
  echo "$c" >"$work/case"
  sleep 0.2
  for cmd in status login; do
    if [ "$cmd" = status ]; then
      args=(status --socket="$addr" --timeout=120s)
    else
      args=(login --control-url="http://$addr" --username=u --password=p
        --statedir="$work/state")
    fi
    set +e
    /usr/bin/time -f %M -o "$work/rss" timeout 150 "$build/quelmo" "${args[@]}" \
      >"$work/out" 2>"$work/err"
    rc=$?
    set -e
    rss=$(tail -1 "$work/rss")
    lines=$(wc -l <"$work/err")
    outcome="exit $rc, $lines stderr line(s), last: $(tail -1 "$work/err" | head -c 100)"
    printf '%-12s %-8s %10s  %s\n' "$c" "$cmd" "$rss" "$outcome"
    [ "$rss" -gt "$worst" ] && worst=$rss
  done
done
echo "worst peak: $worst KiB (target <= $limit_kib KiB)"
[ "$worst" -le "$limit_kib" ]
