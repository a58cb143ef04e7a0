#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (out/fuzz) and runs each on
# its corpus for a bounded time; any crash, sanitizer report, leak, hang or
# broken property fails the run.
#
#   fuzz/run.sh [--build-only | --no-build] [seconds per target, default 60] [target...]
#
# New inputs the fuzzer finds go to out/fuzz/corpus/<target> (fuzz/corpus holds
# the seeds and is only read); a failing input is kept as
# out/fuzz/artifacts/<target>-crash-* and a log per target in out/fuzz/logs.
# QUELMO_FUZZ_JOBS targets run side by side (default 2), each niced.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QUELMO_BUILD_DIR:-$root/out}
build=$out/fuzz
jobs=${QUELMO_FUZZ_JOBS:-2}

do_build=yes do_run=yes
case "${1:-}" in
  --build-only) do_run=no; shift ;;
  --no-build) do_build=no; shift ;;
esac
seconds=${1:-60}
[ $# -gt 0 ] && shift
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz/run.sh: seconds must be a number, got $seconds" >&2; exit 2; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

if [ "$do_build" = yes ]; then
  # -O1: readable reports, a fraction of an optimised build's time.
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" -DQUELMO_FUZZ=ON -DQUELMO_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target quelmo_fuzz
fi
[ "$do_run" = yes ] || exit 0

mkdir -p "$build/logs" "$build/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# run_one <target>: fuzzes it for $seconds on its seeds; the log keeps libFuzzer's output.
run_one() {
  local t=$1
  mkdir -p "$build/corpus/$t"
  nice "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1
}

declare -A pids
failed=()
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/$t" ] || { echo "fuzz/run.sh: no target $t in $build/fuzz" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$t" &
  pids[$t]=$!
done
for t in "${targets[@]}"; do
  status=0
  wait "${pids[$t]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1 || true)
  if [ "$status" -eq 0 ]; then
    echo "fuzz $t: ${runs:-?} runs in $seconds s"
  else
    echo "fuzz $t: FAILED after ${runs:-?} runs (log: $build/logs/$t.log)"
    grep -a -E 'ERROR|property violated|runtime error|Test unit written' "$build/logs/$t.log" |
      head -5 || true
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran $seconds s each without a finding"
