#!/usr/bin/env bash
# The secrets canary: every command runs with tokens, passwords, two-step
# codes, credentials, node keys and device secrets that carry one marker (in
# the session files, the flags, the environment, standard input and the
# stand-ins' answers). After each command the marker may be in no output and in
# no file but a session file (and the private key file `cert` writes).
# Usage: secrets.sh <quelmo or quelmo.exe> <Linux build directory>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin secrets "$1" "$2"

# Every secret carries this; nothing else the commands print does.
marker=q8Kcanary
password="pw-$marker-Secret1"
code="code$marker"
auth_key="quelmokey-$marker"
stale_token="qs-stale$marker"
seeded_node_key="qnk-seed$marker"

# Everything the commands see or write is under $run; the stand-ins' own
# output is not.
run=$work/run
mkdir -p "$run/cwd/in" "$run/home" "$run/states" "$run/out" "$run/req" "$work/standins"
cd "$run/cwd" || exit 1
printf 'stdin-%s-secret\n' "$marker" >"$work/stdin"
stdin=$work/stdin

# standin <name> [flags...]: a quelmo-devnet whose secrets carry the marker.
standin() {
  local name=$1
  shift
  start_devnet "$build/testing/quelmo-devnet" "$work/standins/$name" --secret-marker="srv$marker" \
    "$@" || { fail "quelmo-devnet $name did not start"; harness_end; }
  track "$devnet_pid"
}

# A: a machine that has yet to join; B: the office ovrelnet, whose daemon
# reports the directory of carol's session as its state directory.
standin a --fresh
daemon_a=$daemon control_a=$control key_a=$control_key
standin b --state-dir="$(native_path "$run/states/carol")"
daemon_b=$daemon control_b=$control

# Secrets in the environment too, though nothing is configured there.
export QUELMO_TOKEN="env-token-$marker" QUELMO_PASSWORD="env-pw-$marker"
export QUELMO_AUTH_KEY="env-key-$marker" HOME=$run/home

# q <label> <want status> <args...>: runs one command with a secret on standard
# input, then looks everywhere for the marker.
q() {
  local label=$1 want=$2
  shift 2
  run_quelmo "$label" "$@"
  [ "$rc" = "$want" ] || fail "$label: exit status $rc, want $want: $(head -c 400 "$work/$label.err")"
  scan "$label"
}

# n <path>: the path as the program takes it; j <path>: the same inside a JSON string.
n() { native_path "$1"; }
j() {
  local p
  p=$(native_path "$1")
  printf '%s' "${p//\\/\\\\}"
}

# Files that may hold a secret: the session files, and the private key `cert`
# wrote, holding the stand-in's key and nothing else.
allowed_key="-----BEGIN PRIVATE KEY-----
srv$marker
-----END PRIVATE KEY-----"
scan() {
  local f
  while IFS= read -r f; do
    case $f in
    */session.json) continue ;;
    *.key)
      [ "$(cat "$f")" = "$allowed_key" ] && continue
      ;;
    esac
    fail "$1: a secret in ${f#"$work"/}: $(grep -F "$marker" "$f" | head -c 300)"
  done < <(
    # What the commands printed, what they wrote, and on Windows the profiles
    # of the cases' prefixes, where commands without --statedir keep a session
    # (quietly: the prefix of the case before, scanned after it, is being removed).
    grep -rlF "$marker" "$run" "$work/$1".{raw,rawerr} 2>/dev/null
    [ "$platform" = windows ] && for p in "$work"/wine/*/drive_c/users; do grep -rlsF "$marker" "$p"; done
  )
}

session() { printf '%s/states/%s/session.json' "$run" "$1"; }
holds_marker() { grep -qF "$marker" "$1" 2>/dev/null; }

# --- Accounts, joining and leaving, on machine A --------------------------------

q login-register 0 login --control-url="$control_a" --register --username=alice \
  --password="$password" --statedir="$(n "$run/states/alice")"
holds_marker "$(session alice)" || fail "the session token carries no marker: the canary would see nothing"
q login-verify 0 login --statedir="$(n "$run/states/alice")"
q login-code-json 0 login --control-url="$control_a" --username=alice --password="$password" \
  --code="$code" --statedir="$(n "$run/states/alice2")" --json
q login-prompt 1 login --control-url="$control_a" --username=alice --statedir="$(n "$run/states/alice3")"
q up-mint 0 up --socket="$daemon_a" --statedir="$(n "$run/states/alice")" --hostname=box1
grep -q '"nodeKeys"' "$(session alice)" || fail "up minted no node key"
q up-quick-json 0 up --socket="$daemon_a" --statedir="$(n "$run/states/alice")" --json
q logout-alice 0 logout --socket="$daemon_a" --statedir="$(n "$run/states/alice")"
q up-auth-key 1 up --socket="$daemon_a" --statedir="$(n "$run/states/operator")" --auth-key="$auth_key" \
  --control-url="$control_a" --control-key="$key_a" --timeout=2s
q up-username 0 up --socket="$daemon_a" --statedir="$(n "$run/states/bob")" --username=bob --register \
  --password="$password" --control-url="$control_a" --control-key="$key_a" --hostname=box2
q logout-bob-json 0 logout --socket="$daemon_a" --statedir="$(n "$run/states/bob")" --json

# Approval in a browser: the device secret and the credential it brings stay
# in memory.
device_up() {
  local label=$1
  shift
  program up --socket="$daemon_a" --statedir="$(n "$run/states/approved")" --control-url="$control_a" \
    --control-key="$key_a" --hostname=box3 "$@" <"$stdin" >"$run/out/$label.out" 2>"$run/out/$label.err" &
  local up_pid=$! url=
  for _ in $(seq 100); do
    url=$(grep -ho 'http://127\.0\.0\.1:[0-9]*/device?code=[a-z-]*' "$run/out/$label".{out,err} | head -n 1)
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || fail "$label: no approval URL: $(cat "$run/out/$label.err")"
  curl -fs -o /dev/null --data-urlencode "code=${url##*code=}" --data-urlencode username=alice \
    --data-urlencode "password=$password" --data-urlencode decision=approve "$control_a/device" ||
    fail "$label: the approval page refused"
  local status=0
  wait "$up_pid" || status=$?
  [ "$status" = 0 ] || fail "$label: exit status $status: $(head -c 400 "$run/out/$label.err")"
  scan "$label"
}
device_up up-approved
q logout-approved 0 logout --socket="$daemon_a" --statedir="$(n "$run/states/approved")"
device_up up-approved-json --json

# --- The account commands, on B's coordination server ---------------------------

q login-carol 0 login --control-url="$control_b" --register --username=carol \
  --password="$password" --statedir="$(n "$run/states/carol")"
q login-carol2 0 login --control-url="$control_b" --username=carol --password="$password" \
  --statedir="$(n "$run/states/carol2")"
q invite 0 invite --statedir="$(n "$run/states/carol")" --note="for dave"
q invite-json 0 invite --statedir="$(n "$run/states/carol")" --json --expires=2h
q plan 0 plan --statedir="$(n "$run/states/carol")"
q plan-json 0 plan --statedir="$(n "$run/states/carol")" --json
q services 0 services --statedir="$(n "$run/states/carol")"
q services-json 0 services --statedir="$(n "$run/states/carol")" --json
printf '{"operation":"send","data":{"email":"carol@example.com"}}' >"$run/req/send"
printf '{"operation":"profile"}' >"$run/req/profile"
printf '{"operation":"logout"}' >"$run/req/logout"
q email-send 0 email --request="$(n "$run/req/send")" --statedir="$(n "$run/states/carol")"
q email-profile 0 email --request="$(n "$run/req/profile")" --statedir="$(n "$run/states/carol")"
q email-logout 0 email --request="$(n "$run/req/logout")" --statedir="$(n "$run/states/carol2")"
q email-page 0 email
q admin 0 admin
q reset-password 0 reset-password

# A session the server no longer knows, holding a node key.
mkdir -p "$run/states/stale"
chmod 700 "$run/states/stale"
cat >"$(session stale)" <<EOF
{
  "version": 1,
  "controlUrl": "$control_b",
  "token": "$stale_token",
  "account": "carol",
  "expires": "2030-01-02T03:04:05Z",
  "nodeKeys": {
    "box9": {
      "value": "$seeded_node_key",
      "created": "2026-01-02T03:04:05Z"
    }
  }
}
EOF
chmod 600 "$(session stale)"
q stale-invite 1 invite --statedir="$(n "$run/states/stale")"
q stale-plan 1 plan --statedir="$(n "$run/states/stale")"
q stale-services 1 services --statedir="$(n "$run/states/stale")"
q stale-email 1 email --request="$(n "$run/req/send")" --statedir="$(n "$run/states/stale")"
q stale-up 0 up --socket="$daemon_b" --statedir="$(n "$run/states/stale")" --hostname=box9
q stale-login 1 login --statedir="$(n "$run/states/stale")"

# --- The node's commands, on machine B ------------------------------------------

printf 'report body\n' >"$run/cwd/report.txt"
printf '{"allowLAN":true}' >"$run/req/settings"
q status 0 status --socket="$daemon_b"
q status-json 0 status --socket="$daemon_b" --json
q status-view 0 status --socket="$daemon_b" --view
q exit-node 0 exit-node --socket="$daemon_b"
q exit-node-json 0 exit-node --socket="$daemon_b" --json
q ping 0 ping 100.64.0.4 --count=1 --socket="$daemon_b"
q netcheck 0 netcheck --socket="$daemon_b"
q netcheck-json 0 netcheck --socket="$daemon_b" --json
q proxy 1 proxy --socket="$daemon_b"
q settings 0 settings --socket="$daemon_b"
q set 0 set --accept-routes --socket="$daemon_b"
q settings-request 0 settings --request="$(n "$run/req/settings")" --socket="$daemon_b"
q file-targets 0 file --socket="$daemon_b" targets
q file-ls 0 file --socket="$daemon_b" ls
q file-ls-json 0 file --socket="$daemon_b" ls --json
q file-cp 0 file --socket="$daemon_b" cp "$(n "$run/cwd/report.txt")" phone:
q file-text 0 file --socket="$daemon_b" text phone see you at 5
q file-tasks 0 file --socket="$daemon_b" tasks --json
# The ids of the two finished tasks, cleared from the history one each way.
mapfile -t tasks < <(python3 -c 'import json, sys; print(*[t["id"] for t in json.load(open(sys.argv[1]))["tasks"]], sep="\n")' \
  "$work/file-tasks.out")
q file-remove 0 file --socket="$daemon_b" remove "${tasks[0]}"
q file-policy 0 file --socket="$daemon_b" policy --limit-kib=64
q file-get 0 file --socket="$daemon_b" get --keep "$(n "$run/cwd/in")"
printf '{"operation":"snapshot"}' >"$run/req/desktop-snapshot"
printf '{"operation":"send","peer":"100.64.0.2","paths":["%s"]}' "$(j "$run/cwd/report.txt")" \
  >"$run/req/desktop-send"
printf '{"operation":"text","peer":"100.64.0.2","text":"see you at 5"}' >"$run/req/desktop-text"
printf '{"operation":"save","directory":"%s"}' "$(j "$run/cwd/in")" >"$run/req/desktop-save"
printf '{"operation":"read-text","name":"notes.txt"}' >"$run/req/desktop-read-text"
printf '{"operation":"action","id":"%s","action":"remove"}' "${tasks[1]}" >"$run/req/desktop-action"
printf '{"operation":"policy","policy":{"wifiOnly":false,"limitBps":1024}}' \
  >"$run/req/desktop-policy"
for op in snapshot send text save read-text action policy; do
  want=0
  # notes.txt is a file, not a text.
  [ "$op" = read-text ] && want=1
  q "desktop-$op" "$want" desktop --socket="$daemon_b" --request="$(n "$run/req/desktop-$op")" \
    --progress="$(n "$run/cwd/progress.json")"
done
q cert 0 cert --socket="$daemon_b"
q cert-files 0 cert --socket="$daemon_b" --cert-file="$(n "$run/cwd/my.crt")" --key-file="$(n "$run/cwd/my.key")"
q serve-add 0 serve https:443 http://127.0.0.1:8096 --name=photos --socket="$daemon_b"
q serve-status 0 serve --socket="$daemon_b"
q serve-off 0 serve off 443 --socket="$daemon_b"
q version 0 version --socket="$daemon_b"
q version-json 0 version --socket="$daemon_b" --json
q update-install 0 update --install --socket="$daemon_b"
q bug-report 0 bug-report --socket="$daemon_b" --timeout=10s
grep '^  session\.json' "$work/bug-report.out" >/dev/null ||
  fail "bug-report did not list the directory holding the session"
# The checkup resolves names beyond loopback, so diagnose runs where it stops
# before: the daemon gone.
q diagnose 1 diagnose --socket=127.0.0.1:9 --timeout=5s
q down 0 down --socket="$daemon_b"
q down-json 0 down --socket="$daemon_b" --json
q logout-carol 0 logout --socket="$daemon_b" --statedir="$(n "$run/states/carol")"

# The scan itself finds a secret where it looks.
printf 'leak %s\n' "$stale_token" >"$run/cwd/probe.txt"
before=$failures
scan probe >/dev/null
[ "$failures" -gt "$before" ] || { fail "the scan missed a planted secret"; harness_end; }
failures=$before
harness_end
