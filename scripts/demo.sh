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
work=$(mktemp -d)
# The stand-in machine has never joined: `quelmo up` below registers it.
"$out/testing/quelmo-devnet" --daemon="$daemon" --control="$control" --fresh >"$work/devnet.out" &
devnet=$!
trap 'kill $devnet 2>/dev/null; wait $devnet 2>/dev/null || true; rm -rf "$work"' EXIT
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

# Join: create an account on the stand-in server (pinning the key it printed
# when it started), bring the node up with a node key minted for it, look.
state=$work/state
for _ in $(seq 50); do
  grep -q '^control stand-in key ' "$work/devnet.out" && break
  sleep 0.1
done
control_key=$(sed -n 's/^control stand-in key //p' "$work/devnet.out")
password=demo-password-1
run login --statedir="$state" --control-url="http://$control" --control-key="$control_key" \
  --register --username=demo --password="$password"
run up --statedir="$state" --hostname=laptop
run status
run status --filter linux --online
run status --json --filter phone

# Invite a second person, look at the plan, and register that person with
# exactly the command the invitation printed; the code then is used up.
echo
echo "\$ quelmo invite --note=\"for bob\" --expires=24h"
"$out/quelmo" invite --statedir="$state" --note="for bob" --expires=24h | tee "$work/invite.out" ||
  echo "(exit status $?)"
run plan --statedir="$state"
printed=$(sed -n 's/^  quelmo login //p' "$work/invite.out")
read -r -a register <<<"${printed//<their-name>/bob}"
run login "${register[@]}" --password=bob-password-1 --statedir="$work/bob"
run login "${register[@]/--username=bob/--username=carol}" --password=carol-password-1 \
  --statedir="$work/carol"

# Leave, give the identity up, and join again the way a machine without an
# account does: approved in the stand-in's browser page, here by curl.
run down
run logout --statedir="$state"
echo
echo "\$ quelmo up --control-url=http://$control --control-key=$control_key"
"$out/quelmo" up --statedir="$state" --control-url="http://$control" --control-key="$control_key" \
  >"$work/up.out" 2>&1 &
joining=$!
code=
for _ in $(seq 100); do
  code=$(sed -n 's/.*\/device?code=\([A-Za-z0-9-]*\).*/\1/p' "$work/up.out" | head -n 1)
  [ -n "$code" ] && break
  sleep 0.1
done
curl -fs -o /dev/null --data-urlencode "code=$code" --data-urlencode "username=demo" \
  --data-urlencode "password=$password" --data-urlencode "decision=approve" \
  "http://$control/device" || echo "(the approval page refused)"
status=0
wait $joining || status=$?
cat "$work/up.out"
[ "$status" = 0 ] || echo "(exit status $status)"
