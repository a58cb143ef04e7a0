#!/usr/bin/env bash
# Sending and collecting files, as whole processes on loopback, each side by side
# with curl on the same endpoint of the same server in the same run:
#   quelmo file cp          vs  curl -T             (target: at most 1.05x curl's time)
#   quelmo file get --keep  vs  curl -o             (target: at most 1.05x)
#   quelmo file get         vs  curl -o, then sync  (the move flushes its copy before the
#                                                     inbox item goes: at most 1.11x)
# for a 64 MiB and a 1 GiB file, with quelmo's peak resident memory in every run
# (target: <= 16 MiB whatever the size). nginx plays the daemon: the inbox listing
# and the task list are files, the received file is served as a file, and an upload
# or a removal is answered by a fixed finished task or ack once nginx has read it.
# Its log shows that every upload arrived whole.
# Usage: bench/files.sh [build-dir]   (default: out/linux, brought up to date first)
# RUNS_SMALL and RUNS_LARGE set the pairs of runs (default 15 and 5; 0 skips a size); the files
# are written under TMPDIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/out/linux}
# shellcheck source=build.sh
. "$root/bench/build.sh"
bench_build "$build" quelmo
quelmo=$build/quelmo
work=$(mktemp -d)
# shellcheck source=nginx.sh
. "$root/bench/nginx.sh"
trap 'stop_nginx; rm -rf "$work"' EXIT

task='"id":"t1","name":"upload","peerName":"phone","phase":"done","percent":100,"label":"done","message":"sent","route":{"kind":"direct","label":"direct"}'
echo "{\"tasks\":[{$task}],\"policy\":{\"wifiOnly\":false,\"limitBps\":0}}" >"$work/tasks.json"
start_nginx "$work/nginx" "
    default_type application/json;
    location = /localapi/file/tasks {
      if (\$request_method = PUT) {
        return 200 '{$task,\"size\":\$content_length,\"bytes\":\$content_length}';
      }
      alias $work/tasks.json;
    }
    location = /localapi/file/inbox {
      alias $work/inbox.json;
    }
    location = /localapi/file/get {
      if (\$request_method = DELETE) {
        return 200 '{}';
      }
      alias $work/inbox.bin;
    }"
server=$nginx_addr

# measure LABEL CMD...: one run, its output in $work/out; appends "LABEL start end
# peak-KiB" to $work/runs.
# Dirty pages of earlier runs are written out first, so no run pays for another.
measure() {
  local label=$1
  shift
  sync
  local start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/rss" "$@" >"$work/out"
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

# send LABEL CMD...: an upload of $size bytes that nginx answered. nginx answers
# before it has read the body (and logs only the head's length), then reads and
# drops the rest, so curl reports what it sent; quelmo writes the whole body
# before it reads the answer and fails if the server stops reading.
send() {
  local log=$work/nginx/access.log before
  before=$(wc -l <"$log")
  measure "$@"
  tail -n +$((before + 1)) "$log" | grep -q '^PUT /localapi/file/tasks 200 ' ||
    { echo "$1: nginx did not answer the upload"; exit 1; }
  [ "$2" != curl ] || [ "$(cat "$work/out")" = "$size" ] ||
    { echo "$1: curl sent $(cat "$work/out") of $size bytes"; exit 1; }
}

bench_size() {
  name=$1 size=$2
  local runs=$3
  head -c "$size" /dev/urandom >"$work/inbox.bin"
  echo "[{\"name\":\"$name\",\"size\":$size,\"from\":\"phone\",\"received\":\"2026-01-02T03:04:05Z\"}]" \
    >"$work/inbox.json"
  local put="http://$server/localapi/file/tasks?name=$name&peer=phone"
  local get="http://$server/localapi/file/get?name=$name"
  for round in $(seq "$runs"); do
    # Without "Expect: 100-continue" curl starts the body at once, as quelmo does.
    pair send "$name curl-T" curl -sf -H Expect: -T "$work/inbox.bin" -o /dev/null -w '%{size_upload}' "$put" -- \
      send "$name cp" "$quelmo" file --socket="$server" cp --name="$name" "$work/inbox.bin" phone:
    pair get_into "$name curl-o" curl -sf -o "$work/down/$name" "$get" -- \
      get_into "$name get--keep" "$quelmo" file --socket="$server" get --keep "$work/down"
    pair get_into "$name curl-o+sync" sh -c 'curl -sf -o "$1" "$2" && sync "$1"' sh "$work/down/$name" "$get" -- \
      get_into "$name get" "$quelmo" file --socket="$server" get "$work/down"
  done
  rm -f "$work/inbox.bin"
  fresh_dir
}

bench_size 64MiB.bin $((64 << 20)) "${RUNS_SMALL:-15}"
bench_size 1GiB.bin $((1 << 30)) "${RUNS_LARGE:-5}"

python3 - "$work/runs" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    name, kind, start, end, rss = line.split()
    runs.setdefault(f"{name} {kind}", []).append((float(end) - float(start), int(rss)))
sizes = {"64MiB.bin": 64 << 20, "1GiB.bin": 1 << 30}
pairs = [("cp", "curl-T", 1.05), ("get--keep", "curl-o", 1.05), ("get", "curl-o+sync", 1.11)]
ok = True
for name, size in sizes.items():
    if f"{name} cp" not in runs:  # no runs asked for this size
        continue
    for ours, theirs, target in pairs:
        q, c = runs[f"{name} {ours}"], runs[f"{name} {theirs}"]
        # Each pair ran back to back, so its ratio is the fairest single figure.
        ratio = statistics.median(qt / ct for (qt, _), (ct, _) in zip(q, c))
        qt, ct = statistics.median(t for t, _ in q), statistics.median(t for t, _ in c)
        rss = max(r for _, r in q) / 1024
        good = ratio <= target and rss <= 16
        ok = ok and good
        print(f"{name:10s} quelmo {ours:9s} {size / qt / 2**20:6.0f} MiB/s   "
              f"curl {theirs:11s} {size / ct / 2**20:6.0f} MiB/s   "
              f"time {ratio:4.2f}x curl's (<= {target}x)   quelmo peak RSS {rss:4.1f} MiB (<= 16)"
              f"{'' if good else '   MISSED'}")
    print(f"{'':10s} ({len(q)} pairs; speeds are medians, the ratio the median of the pairs')")
print("all targets met" if ok else "a target was missed")
sys.exit(0 if ok else 1)
PY
