# shellcheck shell=bash
# Building what a bench measures, sourced by each bench script.

# bench_build <build dir> <target...>: configures an optimised Linux build there
# if it has none yet, then brings the targets up to date, so a bench never
# measures a stale program.
bench_build() {
  local build=$1 source
  shift
  source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  [ -f "$build/build.ninja" ] ||
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target "$@"
}
