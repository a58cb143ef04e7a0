#!/usr/bin/env bash
# Files under stress: kill -9 at random moments of the session writes of
# `login` and `up`, of the copies of `file get` and of the saves of `desktop`,
# <count> times each. After every kill the session file is the old one or a
# whole new one, 0600 in a 0700 directory; a received file is whole under its
# final name or not there at all; the progress file is whole JSON. Every tenth
# round runs to the end, and after it no temporary file is left.
# Usage: stress_files.sh <quelmo or quelmo.exe> <Linux build directory> [count]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin stress_files "$1" "$2"
count=${3:-75}

# The program itself is what gets killed: under wine the process is the
# Windows program's, in one prefix for the whole storm.
if [ "$platform" = windows ]; then
  new_prefix
  launch=(wine "$quelmo")
else
  launch=("$quelmo")
fi

size=$((8 << 20))
start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" --fresh --received=big.bin:$size ||
  { fail "no stand-in"; harness_end; }
track "$devnet_pid"

# What each inbox item holds, to tell a whole copy from a part.
declare -A want_sum
for name in big.bin notes.txt "文字 5e1f0c2a.txt"; do
  want_sum[$name]=$(curl -fsG --data-urlencode "name=$name" "http://$daemon/localapi/file/get" |
    sha256sum | cut -c1-64)
done

state=$work/state
received=$work/received
mkdir -p "$received"
"$build/quelmo" login --control-url="$control" --register --username=alice --password=password1 \
  --statedir="$state" >/dev/null 2>&1 || { fail "login"; harness_end; }
native_received=$(native_path "$received")
printf '{"operation":"save","directory":"%s"}' "${native_received//\\/\\\\}" >"$work/save.json"

# The commands of each kind, and what brings the node back before `up`.
login_cmd=("${launch[@]}" login --control-url="$control" --username=alice --password=password1
  --statedir="$(native_path "$state")")
up_cmd=("${launch[@]}" up --socket="$daemon" --statedir="$(native_path "$state")" --hostname=stress)
get_cmd=("${launch[@]}" file --socket="$daemon" get --keep "$native_received")
save_cmd=("${launch[@]}" desktop --socket="$daemon" --request="$(native_path "$work/save.json")"
  --progress="$(native_path "$work/progress.json")")
# `up` writes the session only for a node that has to log in.
reset_node() { curl -fs -o /dev/null -d '' "http://$daemon/localapi/logout"; }

# --- What must hold ----------------------------------------------------------

# check_session <old copy>: the session file is the old one or a whole new one.
check_session() {
  local f=$state/session.json
  [ -f "$f" ] || { fail "$round: no session file"; return; }
  if [ "$platform" = linux ]; then
    [ "$(stat -c %a "$state")" = 700 ] || fail "$round: the state directory is $(stat -c %a "$state")"
    [ "$(stat -c %a "$f")" = 600 ] || fail "$round: the session file is $(stat -c %a "$f")"
  fi
  if cmp -s "$f" "$1"; then
    old=$((old + 1))
    return
  fi
  # Whole as the session store writes it: the version and a token, and the
  # closing brace last.
  grep -qx '  "version": 1,' "$f" && grep -qx '  "token": "[^"]\+",' "$f" &&
    [ "$(tail -n 1 "$f")" = "}" ] ||
    fail "$round: the session file is neither the old one nor whole: $(head -c 300 "$f")"
  new=$((new + 1))
}

# check_received: every file there is a whole copy of an inbox item; whole
# copies are removed, anything else stays for the next check.
check_received() {
  local f name item
  for f in "$received"/*; do
    [ -e "$f" ] || continue
    name=$(basename "$f")
    item=$name
    [[ $name =~ ^(.*)\ \([0-9]+\)(\.[a-z]+)$ ]] && item=${BASH_REMATCH[1]}${BASH_REMATCH[2]}
    if [ -n "${want_sum[$item]:-}" ]; then
      if [ "$(sha256sum <"$f" | cut -c1-64)" = "${want_sum[$item]}" ]; then
        rm -f "$f"
        new=$((new + 1))
      else
        fail "$round: $name is there but not whole ($(stat -c %s "$f") bytes)"
        rm -f "$f"
      fi
    fi
  done
  # A progress record is flat: only a whole one ends with a brace.
  if [ -f "$work/progress.json" ]; then
    [[ $(<"$work/progress.json") == '{"phase":"'*'"percent":'*'}' ]] ||
      fail "$round: the progress file is not whole: $(cat "$work/progress.json")"
  fi
}

# leftovers <dir> <kept names>: what else is in the directory.
leftovers() {
  local dir=$1
  shift
  (cd "$dir" && ls -A) | grep -vxF -f <(printf '%s\n' "$@")
}

# --- The rounds --------------------------------------------------------------

# How long a whole run of the command takes, so the kills spread over it.
duration_ms() {
  local started=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || fail "a whole run failed: $*"
  awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", (b - a) * 1000 + 1 }'
}

# stress <kind> <check> <before each run> <command...>
stress() {
  local kind=$1 check=$2 before=$3
  shift 3
  local began=$SECONDS i span killed=0 finished=0 pid old=0 new=0 round delay temporaries=0
  $before
  span=$(duration_ms "$@")
  for ((i = 1; i <= count; i++)); do
    round="$kind $i"
    $before
    [ "$check" = check_session ] && cp "$state/session.json" "$work/session.old"
    "$@" >/dev/null 2>&1 &
    pid=$!
    # Anywhere in the run, or a little after it.
    delay=$((RANDOM * span * 5 / 4 / 32767))
    sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
    if kill -KILL "$pid" 2>/dev/null; then
      killed=$((killed + 1))
    fi
    wait "$pid" 2>/dev/null
    "$check" "$work/session.old"
    [ -z "$(leftovers "$state" session.json)$(leftovers "$received")" ] || temporaries=$((temporaries + 1))
    if ((i % 10 == 0)); then
      round="$kind $i, run to the end"
      # Linux's unfinished files have no name, so a killed run leaves none in
      # the received directory; a new session file has a temporary name for
      # the moment before it takes the old one's place, and one killed then
      # stays until a later write clears it. A Windows file has its name from
      # its creation, and one killed before it is marked to go with its handle
      # stays. Either way a run to the end adds nothing.
      local left kept_state kept_received
      kept_state=$(leftovers "$state" session.json)
      kept_received=$(leftovers "$received")
      if [ "$platform" = linux ]; then
        [ -z "$kept_received" ] || fail "$round: a killed run left $kept_received"
      fi
      $before
      "$@" >/dev/null 2>&1 || fail "$round: the command failed"
      "$check" "$state/session.json"
      # What a killed run left may still go meanwhile (wine's server closes
      # its files on its own time); nothing new may come.
      left=$(comm -23 <(leftovers "$state" session.json | sort) <(sort <<<"$kept_state"))
      [ -z "$left" ] || fail "$round: left in the state directory: $left"
      left=$(comm -23 <(leftovers "$received" | sort) <(sort <<<"$kept_received"))
      [ -z "$left" ] || fail "$round: left in the directory: $left"
      left=$(leftovers "$work" devnet.out state received save.json session.old progress.json wine)
      [ -z "$left" ] || fail "$round: left beside the progress file: $left"
    fi
  done
  finished=$((count - killed))
  echo "$kind: $count kills over ${span} ms runs in $((SECONDS - began)) s: $killed killed" \
    "($finished had ended); after the kills: $old times the old session, $new times a new" \
    "file, $temporaries times a temporary file"
  ((killed >= count / 4)) || fail "$kind: only $killed of $count runs were killed while running"
}

no_reset() { :; }
stress login check_session no_reset "${login_cmd[@]}"
stress up check_session reset_node "${up_cmd[@]}"
grep -q '"stress"' "$state/session.json" || fail "up stored no node key for the node"
stress file-get check_received no_reset "${get_cmd[@]}"
stress desktop-save check_received no_reset "${save_cmd[@]}"

harness_end
