#!/usr/bin/env bash
# Sending and collecting files, as whole processes on loopback, each side by side
# with curl on the same endpoint in the same run:
#   quelmo file cp          vs  curl -T            (target: throughput >= 0.9x curl)
#   quelmo file get --keep  vs  curl -o            (target: >= 0.9x)
#   quelmo file get         vs  curl -o, then sync  (the move flushes its copy before the
#                                                     inbox item goes: >= 0.9x)
# for a 64 MiB and a 1 GiB file, with quelmo's peak resident memory in every run
# (target: <= 16 MiB whatever the size). Downloads come from the stand-in daemon.
# Uploads go to a small sink that reads in 1 MiB pieces and answers with a
# finished task: the stand-in's HTTP library reads an upload 4 KiB at a time, so
# against it both clients wait on the stand-in and the figure measures that.
# Usage: bench/files.sh [build-dir]   (default: out/linux, brought up to date first)
# RUNS_SMALL and RUNS_LARGE set the pairs of runs (default 15 and 5; 0 skips a size); the files
# are written under TMPDIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/out/linux}
# shellcheck source=build.sh
. "$root/bench/build.sh"
bench_build "$build" quelmo quelmo-devnet
quelmo=$build/quelmo
work=$(mktemp -d)
# shellcheck source=../testing/start_devnet.sh
. "$root/testing/start_devnet.sh"
devnet_pid=
stop_devnet() {
  if [ -n "$devnet_pid" ]; then kill "$devnet_pid" 2>/dev/null || true; wait "$devnet_pid" 2>/dev/null || true; fi
  devnet_pid=
}
sink=
trap 'stop_devnet; [ -z "$sink" ] || kill "$sink" 2>/dev/null; rm -rf "$work"' EXIT

# The upload sink: PUT answers the task, finished; GET the task list holding it.
cat >"$work/sink.py" <<'PY'
import json, socket, sys, threading

TASK = {"id": "t1", "name": "upload", "peerName": "phone", "phase": "done", "percent": 100,
        "label": "done", "message": "sent", "route": {"kind": "direct", "label": "direct"}}

def reply(conn, value):
    body = json.dumps(value).encode()
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                 b"Content-Length: %d\r\n\r\n%s" % (len(body), body))

def serve(conn):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    buf = bytearray(1 << 20)
    view = memoryview(buf)
    pending = b""
    while True:
        while b"\r\n\r\n" not in pending:
            n = conn.recv_into(buf)
            if n == 0:
                return
            pending += bytes(view[:n])
        head, pending = pending.split(b"\r\n\r\n", 1)
        lines = head.decode().split("\r\n")
        method = lines[0].split(" ", 1)[0]
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value)
        left = length - len(pending)
        pending = pending[length:] if left < 0 else b""
        while left > 0:
            n = conn.recv_into(view[:min(left, len(buf))])
            if n == 0:
                return
            left -= n
        if method == "PUT":
            reply(conn, dict(TASK, size=length, bytes=length))
        else:
            reply(conn, {"tasks": [TASK], "policy": {"wifiOnly": False, "limitBps": 0}})

server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
PY
python3 "$work/sink.py" >"$work/sink.port" &
sink=$!
for _ in $(seq 100); do [ -s "$work/sink.port" ] && break; sleep 0.05; done
upload=127.0.0.1:$(cat "$work/sink.port")

# inbox_devnet NAME SIZE: a fresh stand-in whose inbox holds only NAME, a generated
# file of SIZE bytes; its address in $daemon.
inbox_devnet() {
  stop_devnet
  start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" --received="$1:$2" || exit 1
  curl -fs -X DELETE "http://$daemon/localapi/file/get?name=notes.txt" >/dev/null
}

# measure LABEL CMD...: one run; appends "LABEL start end peak-KiB" to $work/runs.
# Dirty pages of earlier runs are written out first, so no run pays for another.
measure() {
  local label=$1
  shift
  sync
  local start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo "$label $start $end $(cat "$work/rss")" >>"$work/runs"
}

fresh_dir() { rm -rf "$work/down" && mkdir "$work/down"; }

# pair FIRST-ARGS -- SECOND-ARGS: the two runs of one pair, in turn first on
# alternate rounds, so neither always meets the machine as the other left it.
pair() {
  local a=() b=()
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  if [ $((round % 2)) = 0 ]; then "${a[@]}"; "${b[@]}"; else "${b[@]}"; "${a[@]}"; fi
}

get_into() {  # get_into LABEL CMD...: a run that writes into a fresh $work/down
  fresh_dir
  measure "$@"
  [ "$(stat -c %s "$work/down/$name")" = "$size" ] || { echo "$1: wrong size"; exit 1; }
}

bench_size() {
  name=$1 size=$2
  local runs=$3
  head -c "$size" /dev/urandom >"$work/$name"
  for round in $(seq "$runs"); do
    inbox_devnet "$name" "$size"
    local put="http://$upload/localapi/file/tasks?name=$name&peer=phone"
    local get="http://$daemon/localapi/file/get?name=$name"
    # Without "Expect: 100-continue" curl starts the body at once, as quelmo does.
    pair measure "$name curl-T" curl -sf -H Expect: -T "$work/$name" -o /dev/null "$put" -- \
      measure "$name cp" "$quelmo" file --socket="$upload" cp "$work/$name" phone:
    pair get_into "$name curl-o" curl -sf -o "$work/down/$name" "$get" -- \
      get_into "$name get--keep" "$quelmo" file --socket="$daemon" get --keep "$work/down"
    # The move empties the inbox: when it goes first, curl gets a fresh stand-in.
    local move=("$quelmo" file --socket="$daemon" get "$work/down")
    if [ $((round % 2)) = 1 ]; then
      get_into "$name get" "${move[@]}"
      inbox_devnet "$name" "$size"
      get="http://$daemon/localapi/file/get?name=$name"
    fi
    get_into "$name curl-o+sync" sh -c 'curl -sf -o "$1" "$2" && sync "$1"' sh "$work/down/$name" "$get"
    [ $((round % 2)) = 1 ] || get_into "$name get" "${move[@]}"
  done
  rm -f "$work/$name"
  fresh_dir
}

bench_size 64MiB.bin $((64 << 20)) "${RUNS_SMALL:-15}"
bench_size 1GiB.bin $((1 << 30)) "${RUNS_LARGE:-5}"
stop_devnet

python3 - "$work/runs" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    name, kind, start, end, rss = line.split()
    runs.setdefault(f"{name} {kind}", []).append((float(end) - float(start), int(rss)))
sizes = {"64MiB.bin": 64 << 20, "1GiB.bin": 1 << 30}
pairs = [("cp", "curl-T"), ("get--keep", "curl-o"), ("get", "curl-o+sync")]
ok = True
for name, size in sizes.items():
    if f"{name} cp" not in runs:  # no runs asked for this size
        continue
    for ours, theirs in pairs:
        q, c = runs[f"{name} {ours}"], runs[f"{name} {theirs}"]
        # Each pair ran back to back, so its ratio is the fairest single figure.
        ratio = statistics.median(ct / qt for (qt, _), (ct, _) in zip(q, c))
        qt, ct = statistics.median(t for t, _ in q), statistics.median(t for t, _ in c)
        rss = max(r for _, r in q) / 1024
        good = ratio >= 0.9 and rss <= 16
        ok = ok and good
        print(f"{name:10s} quelmo {ours:9s} {size / qt / 2**20:6.0f} MiB/s   "
              f"curl {theirs:11s} {size / ct / 2**20:6.0f} MiB/s   "
              f"ratio {ratio:4.2f}x (>= 0.9x)   quelmo peak RSS {rss:4.1f} MiB (<= 16)"
              f"{'' if good else '   MISSED'}")
    print(f"{'':10s} ({len(q)} pairs; speeds are medians, the ratio the median of the pairs')")
print("all targets met" if ok else "a target was missed")
sys.exit(0 if ok else 1)
PY
