#!/usr/bin/env bash
# A guided tour of quelmo: builds quelmo and quelmo-devnet, starts the stand-in
# ovrelnet on loopback (a daemon and a coordination server), and walks through
# every command against it, one short step each, ending with what ran and how
# it ended. Unattended: the one approval a person would give in a browser is
# given by this script. Exits 0 when every step succeeded.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QUELMO_BUILD_DIR:-$root/out}/linux
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j "$(nproc)" --target quelmo quelmo-devnet

work=$(mktemp -d)
# The stand-in machine has never joined: `quelmo up` below registers it. Free
# ports are picked, so a tour never meets another one.
# shellcheck source=../testing/start_devnet.sh
. "$root/testing/start_devnet.sh"
devnet_pid=
trap 'kill $devnet_pid 2>/dev/null; wait $devnet_pid 2>/dev/null || true; rm -rf "$work"' EXIT
start_devnet "$out/testing/quelmo-devnet" "$work/devnet.out" --fresh || exit 1
state=$work/state
password=demo-password-1

# q <args>: shows and runs one quelmo command. Every command reaches the
# stand-in daemon through the global --socket flag, left out of what is shown.
# A failure is shown and marks the step as failed.
q() {
  local arg shown=
  for arg in "$@"; do
    case $arg in
      *[[:space:]]*) shown+=" \"$arg\"" ;;
      *) shown+=" $arg" ;;
    esac
  done
  echo "\$ quelmo$shown"
  local status=0
  "$out/quelmo" --socket="$daemon" "$@" || status=$?
  if [ "$status" != 0 ]; then
    echo "(exit status $status)"
    [ "$step_status" != 0 ] || step_status=$status
  fi
}

# step <function> <heading>: runs one step of the tour under its heading and
# records how it ended.
names=()
statuses=()
step() {
  step_status=0
  echo
  echo "== $((${#names[@]} + 1)). $2"
  "$1"
  names+=("$2")
  statuses+=("$step_status")
}

version() {
  q version
  q --help
}

login() {
  # An account on the stand-in server, pinning the key it printed at start.
  q login --statedir="$state" --control-url="$control" --control-key="$control_key" \
    --register --username=demo --password="$password"
}

up() { q up --statedir="$state" --hostname=laptop; }

status() {
  q status
  q status --filter phone --json
}

ping() {
  q ping nas
  q ping --count=1 phone
}

netcheck() { q netcheck; }

diagnose() { q diagnose nas; }

bug_report() { q bug-report; }

invite() {
  # The invitation names the command the new person runs; bob runs it.
  q invite --statedir="$state" --note="for bob" --expires=24h >"$work/invite.out"
  cat "$work/invite.out"
  local printed
  printed=$(sed -n 's/^  quelmo login //p' "$work/invite.out")
  local -a register
  read -r -a register <<<"${printed//<their-name>/bob}"
  q login "${register[@]}" --password=bob-password-1 --statedir="$work/bob"
}

plan() { q plan --statedir="$state"; }

email() {
  q email --statedir="$state"
  # The desktop app's way: a private request file, answered in JSON.
  printf '{"operation":"send","data":{"email":"demo@example.com"}}' >"$work/email.json"
  q email --statedir="$state" --request="$work/email.json"
}

admin() { q admin; }

reset_password() { q reset-password; }

send() {
  q file targets
  printf 'quarterly report\n' >"$work/report.txt"
  q file cp "$work/report.txt" phone:
  q file text phone "see you at 5"
  q file tasks
}

collect() {
  q file ls
  mkdir -p "$work/inbox"
  q file get "$work/inbox"
  ls -l "$work/inbox"
}

desktop() {
  # The desktop app asks through a private request file and watches a
  # progress file; the answer is JSON.
  printf '{"operation":"send","peer":"100.64.0.4","paths":["%s"]}' "$work/report.txt" \
    >"$work/desktop.json"
  q desktop --request="$work/desktop.json" --progress="$work/progress.json"
  echo "progress file: $(cat "$work/progress.json")"
}

exit_node() {
  q exit-node
  q exit-node build-runner
  q exit-node none
}

proxy() {
  # The proxy exists on the userspace data plane only.
  q up --statedir="$state" --tun=userspace
  q proxy
  q up --statedir="$state" --tun=tun
}

cert() { q cert --cert-file="$work/laptop.crt" --key-file="$work/laptop.key"; }

serve() {
  q serve https:443 http://127.0.0.1:8080 --name=相册
  q serve status
  q serve off 443
}

services() { q services --statedir="$state"; }

settings() {
  q settings
  q set --accept-routes=true
}

update() { q update --install; }

down() { q down; }

logout() { q logout --statedir="$state"; }

approve() {
  # Without a session `up` prints an approval page's URL and waits; a person
  # signs in there and approves. Here curl submits the page's form.
  echo "\$ quelmo up --control-url=$control --control-key=$control_key"
  "$out/quelmo" --socket="$daemon" up --statedir="$state" --control-url="$control" \
    --control-key="$control_key" >"$work/up.out" 2>&1 &
  local joining=$! url='' status=0
  for _ in $(seq 100); do
    url=$(grep -o 'http://[^ ]*/device?code=[A-Za-z0-9-]*' "$work/up.out" | head -n 1) && break
    sleep 0.1
  done
  # Without a URL there is nothing to approve, and up would wait for nothing.
  [ -n "$url" ] || kill $joining
  curl -fs -o /dev/null --data-urlencode "code=${url##*=}" --data-urlencode "username=demo" \
    --data-urlencode "password=$password" --data-urlencode "decision=approve" \
    "$control/device" || echo "(the approval page refused)"
  wait $joining || status=$?
  cat "$work/up.out"
  if [ "$status" != 0 ]; then
    echo "(exit status $status)"
    step_status=$status
  fi
}

echo "quelmo-devnet: daemon $daemon (every command below is given --socket=$daemon), coordination server $control"
step version "version, --help: this CLI, the daemon, and the commands"
step login "login: create an account and keep its session"
step up "up: join the ovrelnet with a node key from the session"
step status "status: the peers, direct and relayed, and the exit node"
step ping "ping: a direct peer and a relayed one"
step netcheck "netcheck: UDP, public address and relay latency"
step diagnose "diagnose: the health checkup and a peer test"
step bug_report "bug-report: one pasteable block"
step invite "invite: a code for bob, who registers with it"
step plan "plan: limits and usage"
step email "email: the binding page and a verification mail"
step admin "admin: where the management console is"
step reset_password "reset-password: recovering a password"
step send "file cp, file text: a file and a text to the phone"
step collect "file ls, file get: what the phone sent here"
step desktop "desktop: a file sent the way the desktop app asks"
step exit_node "exit-node: list, use and stop using an exit"
step proxy "proxy: the SOCKS5 address of the userspace data plane"
step cert "cert: an HTTPS certificate for this machine"
step serve "serve: publish a local web service, then withdraw it"
step services "services: what this network publishes"
step settings "settings, set: view and change network settings"
step update "update: ask the daemon to install the stable release"
step down "down: leave, staying registered"
step logout "logout: end the session"
step approve "up without a session: approved in the browser page"

echo
echo "== What ran"
failed=0
for i in "${!names[@]}"; do
  printf '  %-8s %s\n' "$([ "${statuses[i]}" = 0 ] && echo ok || echo "exit ${statuses[i]}")" \
    "${names[i]}"
  [ "${statuses[i]}" = 0 ] || failed=$((failed + 1))
done
echo "${#names[@]} steps, $failed failed"
[ "$failed" = 0 ]
