#!/usr/bin/env bash
# Under load: the commands whose runs under wine once lost their error line or
# gained a crash report of another process, three at once for rounds while the
# others of the suite run. Every run must end as it does alone: a report with
# nothing on standard error, or a refusal that is exactly its one line.
# Usage: load.sh <quelmo or quelmo.exe> <Linux build directory> [rounds]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin load "$1" "$2"
rounds=${3:-12}

start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" --control-in-prefs \
  --received=../evil.txt:5 || { fail "no stand-in"; harness_end; }
track "$devnet_pid"
{ printf '{}'; head -c 4095 /dev/zero | tr '\0' ' '; } >"$work/big.json"
mkdir -p "$work/in"
dir=$(native_path "$work/in")
printf '{"operation":"save","directory":"%s"}' "${dir//\\/\\\\}" >"$work/save.json"
run_env=(LD_PRELOAD="$build/testing/libquelmo_offline_resolver.so"
  QUELMO_OFFLINE_HOSTS="laptop.ovrel.example=100.64.0.1")

# one <name> <kind>: a run of that kind and what it must end with.
one() {
  local name=$1
  case $2 in
  diagnose)
    run_quelmo "$name" diagnose --json --timeout=10s --socket="$daemon"
    expect "$name" 0 - ''
    expect_line "$name" '  "Checkup": {'
    ;;
  view)
    run_quelmo "$name" status --view --socket="$daemon"
    expect "$name" 0 - ''
    ;;
  settings)
    run_quelmo "$name" settings --request="$(native_path "$work/big.json")" --socket="$daemon"
    expect "$name" 1 '' 'quelmo: 设置内容过大'
    ;;
  get)
    run_quelmo "$name" file --socket="$daemon" get --keep "$dir"
    expect "$name" 1 - 'quelmo: 接收文件名无效'
    ;;
  save)
    run_quelmo "$name" desktop --request="$(native_path "$work/save.json")" --socket="$daemon"
    expect "$name" 1 - 'quelmo: 接收文件名无效'
    ;;
  esac
}

# Each run in a subshell of its own, which prints its failures and reports
# them by its status.
kinds=(diagnose view settings get save)
for ((r = 0; r < rounds; r++)); do
  runs=()
  for i in 0 1 2; do
    kind=${kinds[$(((r * 3 + i) % ${#kinds[@]}))]}
    (
      one "$kind-$r-$i" "$kind"
      exit "$failures"
    ) &
    runs+=($!)
  done
  for p in "${runs[@]}"; do wait "$p" || failures=$((failures + 1)); done
done
harness_end
