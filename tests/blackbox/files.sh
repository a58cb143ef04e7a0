#!/usr/bin/env bash
# Sending and collecting files with the built program against quelmo-devnet:
# cp and text to a device, the inbox listing, get into a directory that never
# overwrites, a received name that would leave that directory, the task list as
# JSON, and desktop requests with progress and cancel files. A quelmo.exe runs
# under wine, with the same cases.
# Usage: files.sh <quelmo or quelmo.exe> <Linux build directory>
set -euo pipefail

quelmo=$1
devnet=$2/testing/quelmo-devnet
# shellcheck source=../../testing/start_devnet.sh
. "$(dirname "$0")/../../testing/start_devnet.sh"
work=$(mktemp -d)
devnet_pid=
cleanup() {
  if [ -n "$devnet_pid" ]; then kill "$devnet_pid" 2>/dev/null || true; wait "$devnet_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL files ($quelmo): $*"; exit 1; }

# q <name> <args...>: stdout and stderr (without CRs) in $work/<name>.out and .err, the status in $rc.
if [[ $quelmo == *.exe ]]; then
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  hostpath() { winepath -w "$1"; }
  launch() { timeout 120 wine "$quelmo" "$@"; }
else
  hostpath() { echo "$1"; }
  launch() { timeout 60 "$quelmo" "$@"; }
fi
q() {
  local name=$1
  shift
  rc=0
  launch "$@" >"$work/$name.raw" 2>"$work/$name.rawerr" || rc=$?
  tr -d '\r' <"$work/$name.raw" >"$work/$name.out"
  tr -d '\r' <"$work/$name.rawerr" >"$work/$name.err"
}

# The inbox holds notes.txt, a text and, after them, a name that climbs out of any
# directory and one that would clear the screen and forge an error line.
start_devnet "$devnet" "$work/devnet.out" --received=../evil.txt:5 \
  --received=$'forged\e[2J\nquelmo: forged.txt:5' || fail "no stand-in"

printf 'report body\n' >"$work/report.txt"
q cp file --socket="$daemon" cp "$(hostpath "$work/report.txt")" phone:
[ "$rc" = 0 ] || fail "cp: status $rc: $(cat "$work/cp.err")"
[ "$(tail -n 1 "$work/cp.out")" = "已发送到 phone" ] || fail "cp: $(cat "$work/cp.out")"

# A non-ASCII name in a non-ASCII folder (under wine a drive letter and
# backslashes too) arrives under its own name.
mkdir -p "$work/报告 ü"
printf 'quarterly\n' >"$work/报告 ü/季度 é.txt"
q cpwide file --socket="$daemon" cp "$(hostpath "$work/报告 ü/季度 é.txt")" phone:
[ "$rc" = 0 ] || fail "cp of a non-ASCII path: status $rc: $(cat "$work/cpwide.err")"
[ "$(tail -n 1 "$work/cpwide.out")" = "已发送到 phone" ] || fail "cp of a non-ASCII path: $(cat "$work/cpwide.out")"

q cpusage file --socket="$daemon" cp "$(hostpath "$work/report.txt")" phone
[ "$rc" = 1 ] || fail "cp without the colon: status $rc"
grep -q "note the colon after the device name" "$work/cpusage.err" || fail "cp usage: $(cat "$work/cpusage.err")"

# What is no regular file is refused by name before anything is sent: a
# directory and a device on both platforms, and on Windows the names it keeps
# for devices, with an extension or in a folder too, whether or not the
# device opens (CON does not without a console).
mkdir -p "$work/folder"
specials=("$(hostpath "$work/folder")" "$(hostpath /dev/null)")
if [[ $quelmo == *.exe ]]; then
  specials+=(NUL CON nul.txt 'C:\absent\con.txt')
fi
for source in "${specials[@]}"; do
  q special file --socket="$daemon" cp "$source" phone:
  [ "$rc" = 1 ] || fail "cp of $source: status $rc: $(cat "$work/special.err")"
  [ "$(cat "$work/special.err")" = "quelmo: $source is not a regular file" ] ||
    fail "cp of $source: $(cat "$work/special.err")"
  [ ! -s "$work/special.out" ] || fail "cp of $source printed: $(cat "$work/special.out")"
done

q text file --socket="$daemon" text phone "https://example.com/meeting"
[ "$rc" = 0 ] || fail "text: status $rc: $(cat "$work/text.err")"
[ "$(tail -n 1 "$work/text.out")" = "已发送到 phone" ] || fail "text: $(cat "$work/text.out")"

q tasks file --socket="$daemon" tasks --json
[ "$rc" = 0 ] || fail "tasks: status $rc: $(cat "$work/tasks.err")"
python3 - "$work/tasks.out" <<'EOF' || fail "tasks --json: $(head -c 400 "$work/tasks.out")"
import json, sys
snap = json.load(open(sys.argv[1]))
names = [(t["name"], t["phase"], t["text"]) for t in snap["tasks"]]
assert ("report.txt", "done", False) in names, names
assert ("季度 é.txt", "done", False) in names, names
assert any(phase == "done" and text for _, phase, text in names), names
assert snap["policy"]["limitBps"] == 0, snap["policy"]
EOF

q ls file --socket="$daemon" ls
[ "$rc" = 0 ] || fail "ls: status $rc: $(cat "$work/ls.err")"
grep -q "^notes.txt .* from phone" "$work/ls.out" || fail "ls: $(cat "$work/ls.out")"
grep -qx "    https://example.com/meeting at 15:00, room 4" "$work/ls.out" || fail "ls, the text: $(cat "$work/ls.out")"
# A sender's name reaches the terminal escaped, on the line the listing gives it.
grep -qF 'forged\x1b[2J\nquelmo: forged.txt' "$work/ls.out" || fail "ls, a hostile name: $(cat "$work/ls.out")"
! grep -q $'\e' "$work/ls.out" || fail "ls printed a raw escape: $(cat -v "$work/ls.out")"
! grep -q '^quelmo: forged' "$work/ls.out" || fail "ls printed a forged line: $(cat "$work/ls.out")"
[ ! -s "$work/ls.err" ] || fail "ls wrote to stderr: $(cat "$work/ls.err")"

# get stops at the hostile name, after keeping what came before it; the
# second run finds notes.txt and the text taken and writes beside them.
mkdir -p "$work/下载 ü/in"
dir="$work/下载 ü/in"
q get1 file --socket="$daemon" get --keep "$(hostpath "$dir")"
[ "$rc" = 1 ] || fail "get --keep: status $rc"
grep -q "接收文件名无效" "$work/get1.err" || fail "get --keep: $(cat "$work/get1.err")"
[ "$(cat "$dir/notes.txt")" = "hello from phone" ] || fail "notes.txt: $(ls -la "$dir")"
text="https://example.com/meeting at 15:00, room 4"
[ "$(cat "$dir/文字 5e1f0c2a.txt")" = "$text" ] || fail "the text: $(ls -la "$dir")"
q get2 file --socket="$daemon" get "$(hostpath "$dir")"
[ "$rc" = 1 ] || fail "get: status $rc"
[ "$(cat "$dir/notes (2).txt")" = "hello from phone" ] || fail "no notes (2).txt: $(ls "$dir")"
[ "$(cat "$dir/notes.txt")" = "hello from phone" ] || fail "notes.txt overwritten"
[ "$(cat "$dir/文字 5e1f0c2a (2).txt")" = "$text" ] || fail "no second copy of the text: $(ls "$dir")"
[ ! -e "$work/下载 ü/evil.txt" ] || fail "the hostile name left the directory"
[ "$(ls "$dir" | wc -l)" = 4 ] || fail "files in the directory: $(ls "$dir")"

# Desktop requests: a send with progress and cancel files runs to "done"; a
# send that the cancel marker interrupts ends with the cancel message.
request() {  # request FILE PATH...: a send request to the phone
  python3 - "$@" <<'EOF'
import json, sys
path, *paths = sys.argv[1:]
json.dump({"operation": "send", "peer": "100.64.0.2", "paths": paths}, open(path, "w"))
EOF
}
request "$work/send.json" "$(hostpath "$work/report.txt")"
q desktop desktop --socket="$daemon" --request="$(hostpath "$work/send.json")" \
  --progress="$(hostpath "$work/progress.json")" --cancel="$(hostpath "$work/cancel")"
[ "$rc" = 0 ] || fail "desktop send: status $rc: $(cat "$work/desktop.err")"
python3 - "$work/desktop.out" <<'EOF' || fail "desktop send: $(head -c 400 "$work/desktop.out")"
import json, sys
result = json.load(open(sys.argv[1]))
assert [t["name"] for t in result["tasks"]] == ["report.txt"], result["tasks"]
assert result["saved"] == [] and result["targets"] == [], result
EOF
[ "$(cat "$work/progress.json")" = '{"phase":"done","name":"","bytes":12,"total":12,"index":1,"count":1,"percent":100}' ] ||
  fail "desktop progress: $(cat "$work/progress.json")"
[ ! -e "$work/progress.json.tmp" ] || fail "desktop progress: the temporary file stayed"

truncate -s 1G "$work/big.bin"  # seconds of upload to the stand-in
request "$work/big.json" "$(hostpath "$work/report.txt")" "$(hostpath "$work/big.bin")"
launch desktop --socket="$daemon" --request="$(hostpath "$work/big.json")" \
  --progress="$(hostpath "$work/progress2.json")" --cancel="$(hostpath "$work/cancel2")" \
  >"$work/cancel.raw" 2>"$work/cancel.rawerr" &
desktop_pid=$!
for _ in $(seq 600); do
  grep -q '"name":"big.bin"' "$work/progress2.json" 2>/dev/null && break
  sleep 0.05
done
: >"$work/cancel2"
rc=0
wait "$desktop_pid" || rc=$?
[ "$rc" = 1 ] || fail "desktop cancel: status $rc: $(cat "$work/progress2.json")"
[ "$(tr -d '\r' <"$work/cancel.rawerr")" = "quelmo: 传输已取消；已完成的文件保留，可重新发送未完成项" ] ||
  fail "desktop cancel: $(cat "$work/cancel.rawerr")"
[ ! -s "$work/cancel.raw" ] || fail "desktop cancel printed a result: $(cat "$work/cancel.raw")"
python3 - "$work/progress2.json" <<'EOF' || fail "desktop cancel progress: $(cat "$work/progress2.json")"
import json, sys
last = json.load(open(sys.argv[1]))
assert (last["name"], last["index"], last["count"]) == ("big.bin", 2, 2), last
assert last["phase"] in ("sending", "confirming") and last["percent"] < 100, last
EOF
[ -e "$work/cancel2" ] || fail "desktop cancel: the marker was removed"

q ls2 file --socket="$daemon" ls --json
[ "$rc" = 0 ] || fail "ls --json: status $rc"
grep -q '"notes.txt"' "$work/ls2.out" && fail "notes.txt still in the inbox after get"
grep -q '"../evil.txt"' "$work/ls2.out" || fail "ls --json: $(cat "$work/ls2.out")"

# Names Windows would read as a device or an alternate data stream are refused
# there before anything is written; elsewhere they are ordinary names.
kill "$devnet_pid" 2>/dev/null || true
wait "$devnet_pid" 2>/dev/null || true
start_devnet "$devnet" "$work/devnet2.out" --received=CON.txt:3 || fail "no second stand-in"
mkdir -p "$work/devices"
q devices file --socket="$daemon" get --keep "$(hostpath "$work/devices")"
if [[ $quelmo == *.exe ]]; then
  [ "$rc" = 1 ] || fail "get of CON.txt on Windows: status $rc"
  grep -q "接收文件名无效" "$work/devices.err" || fail "get of CON.txt: $(cat "$work/devices.err")"
  [ ! -e "$work/devices/CON.txt" ] || fail "CON.txt was written"
else
  [ "$rc" = 0 ] || fail "get of CON.txt: status $rc: $(cat "$work/devices.err")"
  [ "$(wc -c <"$work/devices/CON.txt")" = 3 ] || fail "CON.txt: $(ls -la "$work/devices")"
fi

echo "PASS files"
