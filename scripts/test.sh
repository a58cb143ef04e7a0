#!/usr/bin/env bash
# Builds Linux and Windows from this checkout and runs the whole test suite:
# unit and in-process command tests, black-box runs against the stand-ins, and
# the Windows programs under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QUELMO_BUILD_DIR:-$root/out}
jobs=$(nproc)

echo "== Linux build"
cmake -S "$root" -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out/linux" -j "$jobs"

echo "== Windows cross build"
cmake -S "$root" -B "$out/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DQUELMO_TESTS=OFF >/dev/null
cmake --build "$out/windows" -j "$jobs"

echo "== Tests (Linux)"
ctest --test-dir "$out/linux" --output-on-failure -j "$jobs"

echo "== Windows programs under wine"
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$out/wineprefix}
bash "$root/tests/wine/prefix.sh"
failed=0
for t in "$root"/tests/wine/*_test.sh; do
  if ! bash "$t" "$out/windows" "$out/linux"; then
    echo "FAILED: $t"
    failed=$((failed + 1))
  fi
done
[ "$failed" -eq 0 ] || { echo "$failed wine test script(s) failed"; exit 1; }
echo "All tests passed."
