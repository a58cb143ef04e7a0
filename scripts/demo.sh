#!/usr/bin/env bash
# Builds quelmo and quelmo-devnet, starts the stand-in ovrelnet on loopback and
# runs quelmo's main job against it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QUELMO_BUILD_DIR:-$root/out}/linux
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j "$(nproc)" --target quelmo quelmo-devnet

daemon=127.0.0.1:41112
control=127.0.0.1:41113
"$out/testing/quelmo-devnet" --daemon="$daemon" --control="$control" &
devnet=$!
trap 'kill $devnet 2>/dev/null; wait $devnet 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -fs "http://$daemon/localapi/version" >/dev/null 2>&1 && break
  sleep 0.1
done

run() {
  echo
  echo "\$ quelmo $*"
  "$out/quelmo" "$@" || echo "(exit status $?)"
}
run version
run version --json
run --help
run status
run status --filter linux --online
run status --json --filter phone
