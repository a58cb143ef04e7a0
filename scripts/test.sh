#!/usr/bin/env bash
# Builds Linux, Windows, a Linux build with AddressSanitizer and
# UndefinedBehaviorSanitizer, a lean one with ThreadSanitizer and the fuzz targets
# from this checkout, and runs the whole test suite: the format check, unit and
# in-process command tests (plain and under the sanitizers), the concurrent parts'
# tests under ThreadSanitizer, the black-box case lists against the stand-ins with
# the Linux program and with quelmo.exe under wine, the Windows unit tests and
# launchers under wine, and a few seconds of each fuzz target. The builds
# share the cores one after another; the test runs then go side by side, since
# they mostly wait on loopback servers and wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QUELMO_BUILD_DIR:-$root/out}
jobs=$(nproc)
logs=$out/logs
# Compiled objects are reused across configurations' identical sources and across
# clones on one machine: paths are taken relative to the checkout, and the
# build folder is left out of the key of objects built with debug information.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
mkdir -p "$logs"
start=$SECONDS

# timed <name> <command...>: runs the command and says how long it took.
timed() {
  local name=$1 began=$SECONDS status=0
  shift
  "$@" || status=$?
  echo "-- $name: $((SECONDS - began)) s"
  return $status
}

echo "== Format"
format_status=0
timed "format check" bash "$root/scripts/format-check.sh" || format_status=$?

echo "== Linux build"
cmake -S "$root" -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
timed "Linux build" cmake --build "$out/linux" -j "$jobs"

echo "== Windows cross build (programs and unit tests)"
# The Windows archive takes the PowerShell completion from the Linux build's docs.
cmake -S "$root" -B "$out/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DQUELMO_TESTS=ON \
  -DQUELMO_HOST_DOCS_DIR="$out/linux/docs" >/dev/null
timed "Windows build" cmake --build "$out/windows" -j "$jobs"

echo "== Sanitizer build (unit and command tests)"
# -O1 with line tables: what the sanitizers need for readable reports, built faster
# than the optimised configuration.
cmake -S "$root" -B "$out/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DQUELMO_SANITIZE=ON >/dev/null
timed "sanitizer build" cmake --build "$out/sanitize" -j "$jobs" \
  --target quelmo_tests quelmo_launcher_tests

echo "== ThreadSanitizer build (the concurrent parts' tests only)"
cmake -S "$root" -B "$out/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DQUELMO_SANITIZE=thread >/dev/null
timed "ThreadSanitizer build" cmake --build "$out/tsan" -j "$jobs" --target quelmo_tsan_tests

echo "== Fuzz targets (clang, libFuzzer)"
timed "fuzz build" bash "$root/fuzz/run.sh" --build-only

linux_tests() {
  ctest --test-dir "$out/linux" --output-on-failure -j "$jobs"
}

# Any report fails its test: UBSan stops at the first (the build says so), ASan
# always does, and leaks are checked when each test process ends.
sanitizer_tests() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$out/sanitize" --output-on-failure -j "$jobs" \
    --exclude-regex '^(blackbox|docs|layers|package)\.'
}

# Each fuzz target a few seconds on its corpus: a decoder that a seed or a
# near mutation of one breaks fails the suite.
fuzz_smoke() {
  bash "$root/fuzz/run.sh" --no-build 3
}

# Any race or lock-order report ends its test process with a failure.
tsan_tests() {
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$out/tsan" --output-on-failure -j "$jobs" --label-regex '^tsan$' \
    --no-tests=error
}

# Every case list against quelmo.exe, each case in a wine prefix of its own
# linked from the shared template, two lists at a time.
wine_cases() {
  # shellcheck disable=SC2016
  printf '%s\n' "$root"/tests/cases/*.sh | xargs -P 2 -I{} bash -c \
    'log=$(bash "$1" "$2" "$3" 2>&1); s=$?; printf -- "-- %s\n%s\n" "$(basename "$1")" "$log"; exit $s' \
    _ {} "$out/windows/quelmo.exe" "$out/linux"
}

# What only Windows has: the unit tests built for it, the launchers and the archive.
# In a prefix linked from the template, which the case lists copy meanwhile.
wine_programs() {
  local failed=0 t
  export WINEPREFIX=$out/wine-programs
  rm -rf "$WINEPREFIX"
  bash "$root/tests/wine/linked_prefix.sh" "$QUELMO_WINE_TEMPLATE" "$WINEPREFIX"
  for t in "$root"/tests/wine/*_test.sh; do
    echo "-- $(basename "$t")"
    bash "$t" "$out/windows" "$out/linux" || failed=$((failed + 1))
  done
  wineserver -k || true
  [ "$failed" -eq 0 ] || { echo "$failed wine run(s) failed"; return 1; }
}

# The wine prefix every Windows run starts from, made once before they start.
export WINEDEBUG=-all QUELMO_WINE_TEMPLATE=${QUELMO_WINE_TEMPLATE:-$out/wineprefix}
WINEPREFIX=$QUELMO_WINE_TEMPLATE bash "$root/tests/wine/prefix.sh"

echo "== Tests: Linux, under the sanitizers, Windows under wine and the fuzz smoke, side by side"
parts=(linux_tests sanitizer_tests tsan_tests wine_cases wine_programs fuzz_smoke)
declare -A pids
for part in "${parts[@]}"; do
  timed "$part" "$part" >"$logs/$part.log" 2>&1 &
  pids[$part]=$!
done
failed=()
for part in "${parts[@]}"; do
  status=0
  wait "${pids[$part]}" || status=$?
  echo "== $part (log: $logs/$part.log)"
  cat "$logs/$part.log"
  [ "$status" -eq 0 ] || failed+=("$part")
done
[ "$format_status" -eq 0 ] || failed+=("format check")

echo "== Total: $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All tests passed."
