#!/usr/bin/env bash
# Sending and collecting files against quelmo-devnet: cp and text to a device,
# the inbox listing, get into a directory that never overwrites, a received
# name that would leave that directory, the task list as JSON, and desktop
# requests with progress and cancel files.
# Usage: files.sh <quelmo or quelmo.exe> <Linux build directory>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin files "$1" "$2"

# The inbox holds notes.txt, a text and, after them, a name that climbs out of any
# directory and one that would clear the screen and forge an error line.
start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" --received=../evil.txt:5 \
  --received=$'forged\e[2J\nquelmo: forged.txt:5' || { fail "no stand-in"; harness_end; }
track "$devnet_pid"

printf 'report body\n' >"$work/report.txt"
run_quelmo cp file --socket="$daemon" cp "$(native_path "$work/report.txt")" phone:
expect cp 0 - ''
[ "$(tail -n 1 "$work/cp.out")" = "已发送到 phone" ] || fail "cp: $(cat "$work/cp.out")"

# A non-ASCII name in a non-ASCII folder (under wine a drive letter and
# backslashes too) arrives under its own name.
mkdir -p "$work/报告 ü"
printf 'quarterly\n' >"$work/报告 ü/季度 é.txt"
run_quelmo cpwide file --socket="$daemon" cp "$(native_path "$work/报告 ü/季度 é.txt")" phone:
expect cpwide 0 - ''
[ "$(tail -n 1 "$work/cpwide.out")" = "已发送到 phone" ] || fail "cp of a non-ASCII path: $(cat "$work/cpwide.out")"

run_quelmo cpusage file --socket="$daemon" cp "$(native_path "$work/report.txt")" phone
expect cpusage 1 '' 'quelmo: usage: quelmo file cp <file>... <device>:   (note the colon after the device name)'

# What is no regular file is refused by name before anything is sent: a
# directory and a device on both platforms, and on Windows the names it keeps
# for devices, with an extension or in a folder too, whether or not the
# device opens (CON does not without a console).
mkdir -p "$work/folder"
specials=("$(native_path "$work/folder")" "$(native_path /dev/null)")
if [ "$platform" = windows ]; then
  specials+=(NUL CON nul.txt 'C:\absent\con.txt')
fi
for source in "${specials[@]}"; do
  run_quelmo special file --socket="$daemon" cp "$source" phone:
  expect special 1 '' "quelmo: $source is not a regular file"
done

run_quelmo text file --socket="$daemon" text phone "https://example.com/meeting"
expect text 0 - ''
[ "$(tail -n 1 "$work/text.out")" = "已发送到 phone" ] || fail "text: $(cat "$work/text.out")"

run_quelmo tasks file --socket="$daemon" tasks --json
expect tasks 0 - ''
python3 - "$work/tasks.out" <<'EOF' || fail "tasks --json: $(head -c 400 "$work/tasks.out")"
import json, sys
snap = json.load(open(sys.argv[1]))
names = [(t["name"], t["phase"], t["text"]) for t in snap["tasks"]]
assert ("report.txt", "done", False) in names, names
assert ("季度 é.txt", "done", False) in names, names
assert any(phase == "done" and text for _, phase, text in names), names
assert snap["policy"]["limitBps"] == 0, snap["policy"]
EOF

run_quelmo ls file --socket="$daemon" ls
expect ls 0 - ''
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
run_quelmo get1 file --socket="$daemon" get --keep "$(native_path "$dir")"
expect get1 1 - 'quelmo: 接收文件名无效'
[ "$(cat "$dir/notes.txt")" = "hello from phone" ] || fail "notes.txt: $(ls -la "$dir")"
text="https://example.com/meeting at 15:00, room 4"
[ "$(cat "$dir/文字 5e1f0c2a.txt")" = "$text" ] || fail "the text: $(ls -la "$dir")"
run_quelmo get2 file --socket="$daemon" get "$(native_path "$dir")"
expect get2 1 - 'quelmo: 接收文件名无效'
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
request "$work/send.json" "$(native_path "$work/report.txt")"
run_quelmo desktop desktop --socket="$daemon" --request="$(native_path "$work/send.json")" \
  --progress="$(native_path "$work/progress.json")" --cancel="$(native_path "$work/cancel")"
expect desktop 0 - ''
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
request "$work/big.json" "$(native_path "$work/report.txt")" "$(native_path "$work/big.bin")"
program desktop --socket="$daemon" --request="$(native_path "$work/big.json")" \
  --progress="$(native_path "$work/progress2.json")" --cancel="$(native_path "$work/cancel2")" \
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

run_quelmo ls2 file --socket="$daemon" ls --json
expect ls2 0 - ''
grep -q '"notes.txt"' "$work/ls2.out" && fail "notes.txt still in the inbox after get"
grep -q '"../evil.txt"' "$work/ls2.out" || fail "ls --json: $(cat "$work/ls2.out")"

# Names Windows would read as a device or an alternate data stream are refused
# there before anything is written; elsewhere they are ordinary names.
kill "$devnet_pid" 2>/dev/null || true
wait "$devnet_pid" 2>/dev/null || true
start_devnet "$build/testing/quelmo-devnet" "$work/devnet2.out" --received=CON.txt:3 ||
  { fail "no second stand-in"; harness_end; }
track "$devnet_pid"
mkdir -p "$work/devices"
run_quelmo devices file --socket="$daemon" get --keep "$(native_path "$work/devices")"
if [ "$platform" = windows ]; then
  expect devices 1 - 'quelmo: 接收文件名无效'
  [ ! -e "$work/devices/CON.txt" ] || fail "CON.txt was written"
else
  expect devices 0 - ''
  [ "$(wc -c <"$work/devices/CON.txt")" = 3 ] || fail "CON.txt: $(ls -la "$work/devices")"
fi

harness_end
