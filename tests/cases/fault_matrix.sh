#!/usr/bin/env bash
# Every command that talks to the daemon or the coordination server, run
# against every fault that applies (quelmo-faults): the error text, the exit
# status, the time taken, no signal, and the files left behind.
# Usage: fault_matrix.sh <quelmo or quelmo.exe> <Linux build directory>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin fault_matrix "$1" "$2"

if [ "$platform" = windows ]; then
  # The default state directory is in the case's own prefix.
  home() { :; }
  # Starting a Windows process costs seconds under wine.
  slack=8
  watch=4
  jobs=3
else
  # The default state directory of commands without --statedir is the case's.
  home() { export HOME=$1/home; }
  slack=3
  watch=1.5
  jobs=8
fi
# slack: seconds allowed beyond a deadline; watch: how long a command without
# a deadline of its own is watched waiting before it is killed.
# The deadline given where a command takes one: short where the fault makes it
# run out, generous where the answer should come first.
short=2
long=20

# --- Stand-ins ---------------------------------------------------------------

# start <name> <program> <args...>: runs a stand-in, waits for its addresses.
start() {
  local name=$1
  shift
  "$@" >"$work/$name.addr" 2>&1 &
  track $!
  for _ in $(seq 100); do
    [ -s "$work/$name.addr" ] && [ "$(tail -c 1 "$work/$name.addr")" = "" ] && break
    sleep 0.1
  done
}
start faults "$build/testing/quelmo-faults"
start download "$build/testing/quelmo-faults" --inbox=report.bin:100000
start devnet "$build/testing/quelmo-devnet" --fresh --daemon=127.0.0.1:0 --control=127.0.0.1:0
sleep 0.3
declare -A addresses
while read -r mode addr; do addresses[faults.$mode]=$addr; done <"$work/faults.addr"
while read -r mode addr; do addresses[download.$mode]=$addr; done <"$work/download.addr"

healthy=$(sed -n 's/^quelmod stand-in listening on //p' "$work/devnet.addr")
[ -n "${addresses[faults.hang]:-}" ] && [ -n "${addresses[download.hang]:-}" ] && [ -n "$healthy" ] ||
  { fail "the stand-ins did not start"; harness_end; }

# --- The tables --------------------------------------------------------------

# Daemon rows: name | first request | deadline | arguments.
#   first request: do:PATH (answer decoded), ign:PATH (answer ignored), raw (an
#   upload), ping:PATH, version:PATH, bug:PATH (their own reports of the fault);
#   deadline: the flag that takes one, a fixed deadline, or - for none;
#   @D@ the faulty daemon, @S@ the state directory, @W@ the working directory,
#   @R/name@ a request file.
daemon_rows='
up|do:/localapi/prefs|-|up --socket=@D@ --statedir=@S@ --hostname=faultbox
exit-node|do:/localapi/prefs|-|exit-node --socket=@D@
down|do:/localapi/down|-|down --socket=@D@
status|do:/localapi/status|--timeout|status --socket=@D@
ping|ping:/localapi/ping|--timeout|ping gateway --count=1 --socket=@D@
netcheck|do:/localapi/netcheck|--timeout|netcheck --socket=@D@
diagnose|do:/localapi/status|--timeout|diagnose --socket=@D@
settings|do:/localapi/prefs|-|settings --socket=@D@
set|do:/localapi/prefs|-|set --accept-routes=false --socket=@D@
logout|do:/localapi/logout|-|logout --socket=@D@ --statedir=@S@
proxy|do:/localapi/info|-|proxy --socket=@D@
file-cp|raw|-|file --socket=@D@ cp @W@/report.txt phone:
file-text|raw|-|file --socket=@D@ text phone see you at 5
file-ls|do:/localapi/file/inbox|-|file --socket=@D@ ls
file-get|do:/localapi/file/inbox|-|file --socket=@D@ get @W@/in
file-targets|do:/localapi/file/targets|-|file --socket=@D@ targets
file-tasks|do:/localapi/file/tasks|-|file --socket=@D@ tasks
file-pause|ign:/localapi/file/tasks/action|-|file --socket=@D@ pause t1
file-resume|ign:/localapi/file/tasks/action|-|file --socket=@D@ resume t1
file-retry|ign:/localapi/file/tasks/action|-|file --socket=@D@ retry t1
file-cancel|ign:/localapi/file/tasks/action|-|file --socket=@D@ cancel t1
file-remove|ign:/localapi/file/tasks/action|-|file --socket=@D@ remove t1
file-policy|ign:/localapi/file/policy|-|file --socket=@D@ policy --limit-kib=64
desktop-snapshot|do:/localapi/file/targets|8|desktop --socket=@D@ --request=@R/snapshot@
desktop-send|do:/localapi/file/targets|-|desktop --socket=@D@ --request=@R/send@
desktop-text|do:/localapi/file/targets|-|desktop --socket=@D@ --request=@R/text@
desktop-save|do:/localapi/file/inbox|-|desktop --socket=@D@ --request=@R/save@
desktop-read-text|do:/localapi/file/inbox|-|desktop --socket=@D@ --request=@R/read-text@
desktop-action|ign:/localapi/file/tasks/action|-|desktop --socket=@D@ --request=@R/action@
desktop-policy|ign:/localapi/file/policy|-|desktop --socket=@D@ --request=@R/policy@
cert|do:/localapi/cert?key=1|-|cert --socket=@D@
serve|do:/localapi/serve|-|serve --socket=@D@
serve-off|do:/localapi/serve|-|serve off 443 --socket=@D@
version|version:/localapi/version|-|version --socket=@D@
update|do:/localapi/update|-|update --install --socket=@D@
bug-report|bug:/localapi/info|--timeout|bug-report --socket=@D@
'
daemon_faults="refused hang drip trickle reset record plain empty notjson truncated huge"

# Coordination server rows: name | session | arguments | on 401 | on 500
# | session file after 401 / after 500. @C@ is the faulty server's URL, @H@ a
# healthy daemon (a machine that has yet to join), @E@ the accounts error; a
# hung server makes each of them wait.
control_rows='
login-password|stored|login --control-url=@C@ --username=alice --password=password1 --statedir=@S@|@E@|@E@|kept|kept
login-register|stored|login --control-url=@C@ --register --username=bob --password=password1 --statedir=@S@|asking @C@ whether it accepts new accounts: @E@|asking @C@ whether it accepts new accounts: @E@|kept|kept
login-verify|stored|login --statedir=@S@|the stored session for @C@ is no longer valid (@E@); it has been removed — run `quelmo login --control-url=@C@ --username=<you>`|@E@|removed|kept
logout|stored|logout --socket=@H@ --statedir=@S@|0:the session could not be ended on the coordination server (@E@); the local token has been deleted, so no further command will use it|0:the session could not be ended on the coordination server (@E@); the local token has been deleted, so no further command will use it|removed|removed
invite|stored|invite --statedir=@S@|the stored session for @C@ is no longer valid (@E@); run `quelmo login` again|@E@|kept|kept
plan|stored|plan --statedir=@S@|@E@|@E@|kept|kept
services|stored|services --statedir=@S@|@E@|@E@|kept|kept
email|stored|email --request=@R/email@ --statedir=@S@|@E@|@E@|kept|kept
up-session|stored|up --socket=@H@ --statedir=@S@ --hostname=faultbox|the stored session for @C@ is no longer valid (@E@); run `quelmo login` again|minting a node key for faultbox: @E@|kept|kept
up-approval|none|up --socket=@H@ --statedir=@S@ --control-url=@C@ --control-key=controlkey:0101010101010101010101010101010101010101010101010101010101010101 --hostname=faultbox|could not start a device authorization with @C@ (@E@): run `quelmo login --control-url=@C@ --username=<you>` to log in with a password on this machine, or pass --auth-key if an operator gave you a node key|could not start a device authorization with @C@ (@E@): run `quelmo login --control-url=@C@ --username=<you>` to log in with a password on this machine, or pass --auth-key if an operator gave you a node key|kept|kept
'
control_faults="unauthorized unavailable hang"
declare -A accounts_error=(
  [unauthorized]="accounts: session expired or revoked"
  [unavailable]="accounts: server returned 500: coordination server unavailable"
)

# Download rows: name | arguments | error, @X@ standing for the
# download's own error. The inbox lists report.bin; its download meets the
# fault, and nothing of it may stay in the directory.
download_rows='
file-get|file --socket=@D@ get @W@/in|@X@
desktop-save|desktop --socket=@D@ --request=@R/save@|report.bin 保存失败；已保存 0 个，接收箱原件保留：@X@
'
download_faults="hang drip trickle reset record plain empty"

# The one line a command may write to standard error besides its error.
password_note='note: --password is visible to other users of this machine (process list) and is kept in your shell history; omit it to be prompted instead'

# --- Expectations ------------------------------------------------------------

# daemon_error <path> <fault> <has deadline> <answer decoded> <address>: what
# the local API client reports, as "<match> <text>" (match: exact, prefix),
# "waits" for a command that waits for ever, or "ok" when the fault goes
# unnoticed.
daemon_error() {
  local path=$1 fault=$2 deadline=$3 decoded=$4 addr=$5
  case $fault in
  refused) echo "prefix quelmod is not running (socket $addr); start it with \`quelmod\`: " ;;
  hang)
    [ "$deadline" = 1 ] || { echo waits; return; }
    echo "prefix quelmod did not answer $path within the deadline (socket $addr); it is running but busy or wedged: "
    ;;
  drip)
    [ "$deadline" = 1 ] || { echo waits; return; }
    echo "exact quelmod: reading $path response: context deadline exceeded"
    ;;
  trickle) echo "exact quelmod: $path: trickled refusal" ;;
  reset) echo "prefix quelmod: reading $path response: " ;;
  record) echo "exact quelmod: $path: daemon refused (record)" ;;
  plain) echo "exact quelmod: $path: plain refusal" ;;
  empty) echo "exact quelmod: $path: 500 Internal Server Error" ;;
  notjson)
    [ "$decoded" = 1 ] || { echo ok; return; }
    echo "prefix quelmod: decoding $path response: "
    ;;
  truncated | huge)
    [ "$decoded" = 1 ] || { echo ok; return; }
    echo "exact quelmod: decoding $path response: unexpected end of JSON input"
    ;;
  esac
}

# upload_error <fault> <addr>: what an upload reports (its errors are not
# wrapped with the path).
upload_error() {
  case $1 in
  refused) echo "prefix quelmod is not running (socket $2); start it with \`quelmod\`: " ;;
  hang | drip) echo waits ;;
  trickle) echo "exact quelmod: trickled refusal" ;;
  reset) echo "prefix " ;;
  record) echo "exact quelmod: daemon refused (record)" ;;
  plain) echo "exact quelmod: plain refusal" ;;
  empty) echo "exact quelmod: 500 Internal Server Error" ;;
  notjson) echo "exact invalid character '<' at offset 0 in JSON input" ;;
  truncated | huge) echo "exact unexpected end of JSON input" ;;
  esac
}

# --- One case ----------------------------------------------------------------

# The files of a case's directory with their modes and digests.
manifest() {
  (cd "$1" && find . -mindepth 1 -printf '%p %y %m\n' && find . -type f -exec sha256sum {} +) | sort
}

# setup <dir> <control URL> <session: stored|none>: a state directory, a working
# directory with a file to send, an empty directory to receive into, and the
# request files.
setup() {
  local dir=$1 url=$2 session=$3 w sep=/ key=0202020202020202020202020202020202020202020202020202020202020202
  mkdir -p "$dir/state" "$dir/work/in" "$dir/req" "$dir/home"
  chmod 700 "$dir/state"
  w=$(native_path "$dir/work")
  if [ "$platform" = windows ]; then w=${w//\\/\\\\} sep='\\'; fi
  if [ "$session" = stored ]; then
    printf '{\n  "version": 1,\n  "controlUrl": "%s",\n  "controlKey": "controlkey:%s",\n  "token": "qs-fault-matrix-token",\n  "account": "alice",\n  "expires": "2030-01-02T03:04:05Z"\n}\n' \
      "$url" "$key" >"$dir/state/session.json"
    chmod 600 "$dir/state/session.json"
  fi
  printf 'report body\n' >"$dir/work/report.txt"
  printf '{"operation":"snapshot"}' >"$dir/req/snapshot"
  printf '{"operation":"send","peer":"100.64.0.2","paths":["%s"]}' "$w${sep}report.txt" >"$dir/req/send"
  printf '{"operation":"text","peer":"100.64.0.2","text":"see you at 5"}' >"$dir/req/text"
  printf '{"operation":"save","directory":"%s"}' "$w${sep}in" >"$dir/req/save"
  printf '{"operation":"read-text","name":"note.txt"}' >"$dir/req/read-text"
  printf '{"operation":"action","id":"t1","action":"pause"}' >"$dir/req/action"
  printf '{"operation":"policy","policy":{"wifiOnly":false,"limitBps":1024}}' >"$dir/req/policy"
  printf '{"operation":"send","data":{"email":"alice@example.com"}}' >"$dir/req/email"
}

# run_case <case> <control URL> <session> <expect> <after> <bound> <args...>
#   control URL and session: what setup is given;
#   expect: "<status>:<match> <text>" with status 0 or 1 and match exact or
#   prefix (of the last line of standard error; "" for none), or "waits";
#   after: "kept" or "removed" (the session file); bound: seconds allowed.
run_case() {
  local name=$1 expect=$4 after=$5 bound=$6 dir=$work/cases/$1
  setup "$dir" "$2" "$3"
  shift 6
  local args=() a fail=()
  for a in "$@"; do
    a=${a//@S@/$(native_path "$dir/state")}
    a=${a//@W@/$(native_path "$dir/work")}
    while [[ $a =~ @R/([a-z-]+)@ ]]; do
      a=${a//@R\/${BASH_REMATCH[1]}@/$(native_path "$dir/req/${BASH_REMATCH[1]}")}
    done
    args+=("$a")
  done
  local before
  before=$(manifest "$dir")
  # The case's prefix is made before the clock starts; the case runs in a
  # subshell of its own, so the setting stays with it.
  if [ "$platform" = windows ]; then
    new_prefix
    reuse_prefix=1
  fi
  # A command that waits is killed at the end of the watch (status 137).
  local limit=
  [ "$expect" = waits ] && limit=$watch
  local started status
  attempt() {
    started=$EPOCHREALTIME status=0
    (cd "$dir/work" && home "$dir" && run_timeout=$limit program "${args[@]}" </dev/null \
      >"$dir/out" 2>"$dir/err") || status=$?
  }
  attempt
  if lost_start "$status" "$dir/out" "$dir/err"; then attempt; fi
  if [ "$expect" = waits ]; then
    [ "$status" = 137 ] || fail+=("ended with status $status instead of waiting: $(tr -d '\r' <"$dir/err")")
    # Wine's server closes a killed process's files (and deletes those marked
    # for it) on its own time: its end is awaited before the files are read.
    [ "$platform" = linux ] || wineserver -k >/dev/null 2>&1
  fi
  local took
  took=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
  [ "$platform" = linux ] || end_prefix
  tr -d '\r' <"$dir/out" >"$dir/out.txt"
  tr -d '\r' <"$dir/err" >"$dir/err.txt"
  if [ "$expect" != waits ]; then
    local want_status=${expect%%:*} rest=${expect#*:}
    [ "$status" -lt 128 ] || fail+=("ended by signal $((status - 128))")
    [ "$status" = "$want_status" ] || fail+=("exit status $status, want $want_status")
    awk -v t="$took" -v b="$bound" 'BEGIN { exit !(t <= b) }' || fail+=("took ${took}s, allowed ${bound}s")
    local last extra
    last=$(tail -n 1 "$dir/err.txt")
    extra=$(head -n -1 "$dir/err.txt" | grep -vxF -- "$password_note")
    [ -z "$extra" ] || fail+=("more on standard error: $extra")
    if [ -z "$rest" ]; then
      [ ! -s "$dir/err.txt" ] || fail+=("error output: $(cat "$dir/err.txt")")
    else
      local match=${rest%% *} text=${rest#* }
      if [ "$match" = exact ]; then
        [ "$last" = "$text" ] || fail+=("error: $last
      want: $text")
      elif [[ $last != "$text"* ]]; then
        fail+=("error: $last
      want the start: $text")
      fi
    fi
  fi
  # Nothing may be left behind, and the session file stays as it was unless
  # the command removes it by design.
  local want=$before got
  if [ "$after" = removed ]; then want=$(grep -v '\(^\| \)\./state/session\.json\( \|$\)' <<<"$before"); fi
  got=$(manifest "$dir" | grep -v '\(^\| \)\./\(out\|err\)\(\.txt\)\?\( \|$\)')
  want=$(grep -v '\(^\| \)\./\(out\|err\)\(\.txt\)\?\( \|$\)' <<<"$want")
  [ "$got" = "$want" ] || fail+=("files changed:
$(diff <(echo "$want") <(echo "$got") | grep '^[<>]')")
  if [ ${#fail[@]} -gt 0 ]; then
    {
      echo "FAIL $name ($*):"
      printf '  %s\n' "${fail[@]}"
    } >"$work/results/$name.fail"
  fi
  echo "$took" >"$work/results/$name.took"
}

# --- Building the cases ------------------------------------------------------

mkdir -p "$work/results" "$work/cases"
cases=()

# add <name> <control URL> <session> <expect> <after> <bound> <args...>, as
# run_case takes them.
add() { cases+=("$(printf '%q ' "$@")"); }


# result <status> <expect from daemon_error>: the case's "<status>:<match> <text>".
result() {
  case $2 in
  waits) echo waits ;;
  ok) echo "0:" ;;
  *) echo "$1:${2%% *} quelmo: ${2#* }" ;;
  esac
}

while IFS='|' read -r name request deadline argline; do
  [ -n "$name" ] || continue
  kind=${request%%:*} path=${request#*:}
  for fault in $daemon_faults; do
    addr=${addresses[faults.$fault]}
    read -ra args <<<"${argline//@D@/$addr}"
    has_deadline=0 bound=$((10 + slack))
    case $deadline in
    --timeout)
      has_deadline=1
      if [ "$fault" = hang ] || [ "$fault" = drip ]; then
        args+=("--timeout=${short}s") bound=$((short + slack))
      else
        args+=("--timeout=${long}s")
      fi
      ;;
    [0-9]*)
      has_deadline=1
      if [ "$fault" = hang ] || [ "$fault" = drip ]; then bound=$((deadline + slack)); fi
      ;;
    esac
    decoded=1
    [ "$kind" = ign ] && decoded=0
    case $kind in
    raw) err=$(upload_error "$fault" "$addr") ;;
    *) err=$(daemon_error "$path" "$fault" "$has_deadline" "$decoded" "$addr") ;;
    esac
    case $kind in
    ping)
      # Each failed attempt is reported in its line; the command fails after.
      [ "$err" = waits ] && expect=waits || expect="1:exact quelmo: no reply from gateway in 1 attempts"
      ;;
    version | bug)
      # The daemon's trouble is part of the report, not an error.
      [ "$err" = waits ] && expect=waits || expect="0:"
      ;;
    *) expect=$(result 1 "$err") ;;
    esac
    add "$name.$fault" "http://127.0.0.1:9" stored "$expect" kept "$bound" "${args[@]}"
    case $kind in
    version) [ "$err" = waits ] || echo "version exact $addr" >"$work/results/$name.$fault.report" ;;
    ping | bug) [ "$err" = waits ] || echo "$kind $err" >"$work/results/$name.$fault.report" ;;
    esac
  done
done <<<"$daemon_rows"

while IFS='|' read -r name session argline on401 on500 after401 after500; do
  [ -n "$name" ] || continue
  for fault in $control_faults; do
    url="http://${addresses[faults.$fault]}"
    argl=${argline//@C@/$url}
    read -ra args <<<"${argl//@H@/$healthy}"
    if [ "$fault" = hang ]; then
      add "server-$name.$fault" "$url" "$session" waits kept 0 "${args[@]}"
      continue
    fi
    if [ "$fault" = unauthorized ]; then text=$on401 after=$after401; else text=$on500 after=$after500; fi
    status=1
    if [[ $text == 0:* ]]; then status=0 text=${text#0:}; fi
    text=${text//@E@/${accounts_error[$fault]}}
    add "server-$name.$fault" "$url" "$session" "$status:exact quelmo: ${text//@C@/$url}" "$after" \
      $((10 + slack)) "${args[@]}"
  done
done <<<"$control_rows"

while IFS='|' read -r name argline wrap; do
  [ -n "$name" ] || continue
  for fault in $download_faults; do
    addr=${addresses[download.$fault]}
    read -ra args <<<"${argline//@D@/$addr}"
    err=$(upload_error "$fault" "$addr")
    if [ "$err" = waits ]; then
      expect=waits
    else
      expect="1:${err%% *} quelmo: ${wrap//@X@/${err#* }}"
    fi
    add "download-$name.$fault" "http://127.0.0.1:9" stored "$expect" kept $((10 + slack)) "${args[@]}"
  done
done <<<"$download_rows"

# Two cases of one name would share a directory.
twice=$(printf '%s\n' "${cases[@]}" | cut -d' ' -f1 | sort | uniq -d)
[ -z "$twice" ] || { fail "cases named twice: $twice"; harness_end; }

# --- Running them side by side -----------------------------------------------

began=$SECONDS
running=()
for c in "${cases[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge $((jobs + ${#harness_pids[@]})) ]; do wait -n; done
  eval "run_case $c" &
  running+=($!)
done
wait "${running[@]}" 2>/dev/null

# The reports of version, bug-report and ping carry the fault in their output.
for f in "$work"/results/*.report; do
  name=$(basename "$f" .report)
  dir=$work/cases/$name
  read -r kind match text <"$f"
  [ "$match" = waits ] && continue
  case $kind in
  version) grep -qxF "quelmod: not running ($text)" "$dir/out.txt" ||
    echo "FAIL $name: no not-running line in: $(cat "$dir/out.txt")" >>"$work/results/$name.fail" ;;
  bug)
    awk -v m="$match" -v t="quelmod: $text" \
      'm == "exact" && $0 == t { f = 1 } m == "prefix" && index($0, t) == 1 { f = 1 } END { exit !f }' \
      "$dir/out.txt" || echo "FAIL $name: no line quelmod: $text in: $(head -c 600 "$dir/out.txt")" \
      >>"$work/results/$name.fail"
    [ "$(tail -n 1 "$dir/out.txt")" = "--- END QUELMO BUG REPORT ---" ] ||
      echo "FAIL $name: the report has no end" >>"$work/results/$name.fail"
    ;;
  ping)
    awk -v m="$match" -v t="attempt 1: failed: $text" \
      'm == "exact" && $0 == t { f = 1 } m == "prefix" && index($0, t) == 1 { f = 1 } END { exit !f }' \
      "$dir/out.txt" || echo "FAIL $name: no line attempt 1: failed: $text in: $(cat "$dir/out.txt")" \
      >>"$work/results/$name.fail"
    ;;
  esac
done

failed=$(cat "$work"/results/*.fail 2>/dev/null)
slowest=$(for f in "$work"/results/*.took; do echo "$(cat "$f") $(basename "$f" .took)"; done |
  sort -rn | head -n 3 | tr '\n' ' ')
echo "fault matrix ($platform): ${#cases[@]} cases in $((SECONDS - began)) s; slowest: $slowest"
if [ -n "$failed" ]; then
  echo "$failed"
  fail "$(ls "$work"/results/*.fail | wc -l) of ${#cases[@]} cases"
fi
harness_end
