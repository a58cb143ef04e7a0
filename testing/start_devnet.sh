# shellcheck shell=bash
# Starting quelmo-devnet on free loopback ports, for the black-box runs and the tour.

# start_devnet <quelmo-devnet> <output file> [flags...]: starts it in the
# background with its lines in the output file and waits until it has printed
# them all (the control key comes last). Sets devnet_pid, daemon, control and
# control_key; returns 1, with what it printed on stderr, when it did not start.
start_devnet() {
  local program=$1 out=$2 _
  shift 2
  "$program" --daemon=127.0.0.1:0 --control=127.0.0.1:0 "$@" >"$out" 2>&1 &
  devnet_pid=$!
  for _ in $(seq 100); do
    grep -q '^control stand-in key ' "$out" && break
    kill -0 "$devnet_pid" 2>/dev/null || break
    sleep 0.1
  done
  daemon=$(sed -n 's/^quelmod stand-in listening on //p' "$out")
  control=$(sed -n 's/^control stand-in listening on //p' "$out")
  control_key=$(sed -n 's/^control stand-in key //p' "$out")
  [ -n "$daemon" ] && [ -n "$control" ] && [ -n "$control_key" ] && return 0
  echo "quelmo-devnet did not start: $(cat "$out")" >&2
  return 1
}
