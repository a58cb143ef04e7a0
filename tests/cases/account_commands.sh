#!/usr/bin/env bash
# invite, admin, email, plan and reset-password against quelmo-devnet, with
# sessions of an administrator, a member, a second and a revoked session made
# by the Linux program; then `admin --open` and `email --open` with a recording
# URL handler (xdg-open on Linux, rundll32.exe in the case's prefix on Windows).
# No case changes a session file or prints a secret of the fixtures.
# Usage: account_commands.sh <quelmo or quelmo.exe> <Linux build directory>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin account_commands "$1" "$2"

start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" || { fail "no stand-in"; harness_end; }
track "$devnet_pid"

setup_fixtures() {
  local linux_quelmo=$1
  URL=$2
  FIX=$work/fixtures
  mkdir -p "$FIX/none" "$FIX/req/dir"
  PASSWORD=pw-canary-7Hq2
  "$linux_quelmo" login --control-url="$URL" --register --username=alice --password="$PASSWORD" \
    --statedir="$FIX/state" >/dev/null 2>&1 || return 1
  "$linux_quelmo" login --control-url="$URL" --register --username=bob --password="$PASSWORD" \
    --statedir="$FIX/member" >/dev/null 2>&1 || return 1
  # A second session of alice, ended by an e-mail request.
  "$linux_quelmo" login --control-url="$URL" --username=alice --password="$PASSWORD" \
    --statedir="$FIX/second" >/dev/null 2>&1 || return 1
  "$linux_quelmo" login --control-url="$URL" --username=alice --password="$PASSWORD" \
    --statedir="$FIX/stale" >/dev/null 2>&1 || return 1
  # Ended on the server behind the stored file's back.
  local stale_token second_token
  stale_token=$(sed -n 's/^  "token": "\(.*\)",$/\1/p' "$FIX/stale/session.json")
  second_token=$(sed -n 's/^  "token": "\(.*\)",$/\1/p' "$FIX/second/session.json")
  curl -fs -o /dev/null -d "" -H "Authorization: Bearer $stale_token" "$URL/api/logout" ||
    return 1
  SECRETS=("$PASSWORD" "$stale_token" "$second_token"
    "$(sed -n 's/^  "token": "\(.*\)",$/\1/p' "$FIX/state/session.json")"
    "$(sed -n 's/^  "token": "\(.*\)",$/\1/p' "$FIX/member/session.json")")

  printf 'not json' >"$FIX/req/bad"
  head -c 70000 /dev/zero | tr '\0' ' ' >"$FIX/req/big"
  printf '{"operation":"profile"}' >"$FIX/req/profile"
  printf '{"operation":"send","data":{"email":"alice@example.com"}}' >"$FIX/req/send"
  printf '{"operation":"frobnicate"}' >"$FIX/req/unknown"
  printf '{"operation":"logout"}' >"$FIX/req/logout"
  ln -s "$FIX/req/profile" "$FIX/req/link"
  mkfifo "$FIX/req/fifo"
}

# The text with the placeholders replaced.
expand() {
  local s=$1 name
  s=${s//@STATE@/$(native_path "$FIX/state")}
  s=${s//@MEMBER@/$(native_path "$FIX/member")}
  s=${s//@STALE@/$(native_path "$FIX/stale")}
  s=${s//@NONE@/$(native_path "$FIX/none")}
  s=${s//@SECOND@/$(native_path "$FIX/second")}
  s=${s//@URL@/$URL}
  while [[ $s =~ @REQ/([a-z-]+)@ ]]; do
    name=${BASH_REMATCH[1]}
    s=${s//@REQ\/$name@/$(native_path "$FIX/req/$name")}
  done
  printf '%s' "$s"
}

# The bytes and mode of every session file, to show that no case changed one.
session_files() {
  local f
  for f in "$FIX"/*/session.json; do
    printf '%s %s %s\n' "$f" "$(stat -c %a "$f")" "$(sha256sum <"$f")"
  done
}


# check <name> <status> <stdout line> <stderr> -- <args...>: as the harness's
# check, but stdout must hold the line ("" for an empty output; a trailing *
# matches a prefix). @STATE@ (admin session), @MEMBER@ (member session),
# @SECOND@ (another session of the admin), @STALE@ (revoked session), @NONE@
# (no session), @URL@ and @REQ/<name>@ (request files) are replaced first.
check() {
  local name status=$2 line=$3 err=$4
  name=$(for_here "$1") || return 0
  shift 5
  local args=() a before
  for a in "$@"; do args+=("$(expand "$a")"); done
  line=$(expand "$line")
  before=$(session_files)
  run_quelmo "$name" "${args[@]}"
  cat "$work/$name.out" "$work/$name.err" >>"$work/all-output"
  expect "$name" "$status" - "$(expand "$err")"
  if [ -z "$line" ]; then
    [ -s "$work/$name.out" ] && fail "$name: output: $(cat "$work/$name.out")"
  elif [[ $line == *'*' ]]; then
    awk -v p="${line%\*}" 'index($0, p) == 1 { found = 1 } END { exit !found }' "$work/$name.out" ||
      fail "$name: no line starting with ${line%\*} in: $(cat "$work/$name.out")"
  else
    expect_line "$name" "$line"
  fi
  [ "$(session_files)" = "$before" ] || fail "$name: a session file changed"
}

setup_fixtures "$build/quelmo" "$control" || { fail "fixtures"; harness_end; }
# Wine sees through Unix symbolic links and pipes: those cases are Linux only.
open_cmd='quelmo login --control-url=https://your-control-server --username=<you>'
check invite-positional 1 "" 'quelmo: invite takes no arguments, got "x"' -- \
  invite --statedir=@STATE@ x
check invite-negative-uses 1 "" \
  'quelmo: --uses must not be negative, got -1; use --unlimited for an unlimited code' -- \
  invite --statedir=@STATE@ --uses=-1
check invite-unlimited-and-uses-0 1 "" \
  'quelmo: --unlimited and --uses contradict each other: pick one' -- \
  invite --statedir=@STATE@ --unlimited --uses=0
check invite-negative-expiry 1 "" 'quelmo: --expires must not be negative, got -1h30m0s' -- \
  invite --statedir=@STATE@ --expires=-90m
check invite-no-session 1 "" "quelmo: not logged in: run \`$open_cmd\` first" -- \
  invite --statedir=@NONE@
check invite-stale-session 1 "" \
  "quelmo: the stored session for @URL@ is no longer valid (accounts: session expired or revoked); run \`quelmo login\` again" -- \
  invite --statedir=@STALE@
check invite-member 1 "" 'quelmo: accounts: only administrators can invite people' -- \
  invite --statedir=@MEMBER@
check invite-single 0 'Send this to them; it can be used once.' "" -- \
  invite --statedir=@STATE@
check invite-once 0 'Send this to them; it can be used once.' "" -- \
  invite --statedir=@STATE@ --uses=1
check invite-five 0 'Send this to them; it can be used 5 times.' "" -- \
  invite --statedir=@STATE@ --uses=5 --expires=8h
check invite-unlimited 0 'Send this to them; it can be used any number of times (unlimited).' \
  "" -- invite --statedir=@STATE@ --unlimited --note="company onboarding"
check invite-note 0 'Note: for bob' "" -- invite --statedir=@STATE@ --note="for bob"
check invite-command 0 \
  '  quelmo login --control-url=@URL@ --register --username=<their-name> --invite=*' "" -- \
  invite --statedir=@STATE@
check invite-json-expiry 0 '  "expiresIn": 5400000000000' "" -- \
  invite --statedir=@STATE@ --json --expires=90m
check invite-json-no-expiry 0 '  "controlUrl": "@URL@"' "" -- \
  invite --statedir=@STATE@ --json

check admin-positional 1 "" 'quelmo: admin 不接受位置参数' -- admin x
check admin-positional-after-flag 1 "" 'quelmo: admin 不接受位置参数' -- admin x --open
check admin 0 '管理控制台：https://control.quelmo.example/admin' "" -- admin

check email-page 0 '邮箱管理：https://control.quelmo.example/admin#account' "" -- email
check email-page-positional 0 '修改须验证旧邮箱，再验证新邮箱；首次绑定只需验证新邮箱。' "" -- \
  email x
check email-directory 1 "" 'quelmo: 邮箱请求文件无效' -- email --request=@REQ/dir@
check email-too-big 1 "" 'quelmo: 邮箱请求文件无效' -- email --request=@REQ/big@
check linux:email-symlink 1 "" 'quelmo: 邮箱请求文件无效' -- email --request=@REQ/link@
check linux:email-pipe 1 "" 'quelmo: 邮箱请求文件无效' -- email --request=@REQ/fifo@
check linux:email-device 1 "" 'quelmo: 邮箱请求文件无效' -- email --request=/dev/null
check email-not-json 1 "" 'quelmo: 邮箱请求格式无效' -- email --request=@REQ/bad@
check email-no-session 1 "" \
  'quelmo: SESSION_REQUIRED: 请先验证账号身份，再管理邮箱；设备连接不受影响' -- \
  email --request=@REQ/send@ --statedir=@NONE@
check email-unknown-operation 1 "" 'quelmo: 不支持的邮箱操作' -- \
  email --statedir=@STATE@ --request=@REQ/unknown@
check email-profile 0 '    "username": "alice"' "" -- \
  email --request=@REQ/profile@ --statedir=@STATE@
check email-send 0 '  "sent": true' "" -- email --request=@REQ/send@ --statedir=@STATE@
check email-flags-after 0 '  "sent": true' "" -- email x --request=@REQ/send@ --statedir=@STATE@
check email-logout 0 '  "loggedOut": true' "" -- \
  email --request=@REQ/logout@ --statedir=@SECOND@
check email-ended-session 1 "" 'quelmo: accounts: session expired or revoked' -- \
  email --request=@REQ/profile@ --statedir=@SECOND@

check plan-no-session 1 "" 'quelmo: 请先运行 quelmo login 登录账号，再查看套餐' -- \
  plan --statedir=@NONE@
check plan-name 0 '套餐：标准版' "" -- plan --statedir=@STATE@
check plan-unlimited 0 '设备：3 / 不限' "" -- plan --statedir=@STATE@
check plan-upgrade 0 '订阅与升级：https://control.example.com/admin#plan' "" -- \
  plan --statedir=@STATE@ extra
check plan-json 0 '    "deviceLimit": 0,' "" -- plan --statedir=@STATE@ --json

check reset-password 0 '请在浏览器打开 https://control.quelmo.example/reset-password' "" -- \
  reset-password a b

# The URL handler gets exactly the page, as one argument, and is waited for.
if [ "$platform" = linux ]; then
  # xdg-open is this recorder, found first in PATH.
  mkdir -p "$work/bin"
  cat >"$work/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$work/xdg-open.args"
exit \$(cat "$work/xdg-open.status" 2>/dev/null || echo 0)
SCRIPT
  chmod +x "$work/bin/xdg-open"
  run_env=(PATH="$work/bin:$PATH")
  opened() { [ "$(cat "$work/xdg-open.args" 2>/dev/null)" = "$(printf '1\n%s' "$1")" ]; }
  check admin-open 0 '管理控制台：https://control.quelmo.example/admin' "" -- admin --open
  opened https://control.quelmo.example/admin || fail "admin --open: xdg-open got $(cat "$work/xdg-open.args")"
  rm -f "$work/xdg-open.args"
  check email-open 0 '邮箱管理：https://control.quelmo.example/admin#account' "" -- email --open
  opened 'https://control.quelmo.example/admin#account' || fail "email --open: xdg-open got $(cat "$work/xdg-open.args")"
  rm -f "$work/xdg-open.args"
  check admin-no-open 0 '管理控制台：https://control.quelmo.example/admin' "" -- admin
  [ -e "$work/xdg-open.args" ] && fail "admin without --open started xdg-open"

  echo 4 >"$work/xdg-open.status"
  check admin-open-fails 1 '管理控制台：https://control.quelmo.example/admin' \
    'quelmo: 浏览器未打开，请复制上方地址：xdg-open: exit status 4' -- admin --open
  check email-open-fails 1 '邮箱管理：https://control.quelmo.example/admin#account' \
    'quelmo: xdg-open: exit status 4' -- email --open
  rm "$work/bin/xdg-open"
  run_env=(PATH="$work/bin")
  check admin-open-missing 1 '管理控制台：https://control.quelmo.example/admin' \
    'quelmo: 浏览器未打开，请复制上方地址：starting xdg-open: exec: "xdg-open": executable file not found in $PATH' \
    -- admin --open
  run_env=()
else
  # rundll32.exe of this case's prefix is the recorder: it writes what it was
  # given and waits for a release file. The prefix links its files to the
  # template's, so the original is unlinked, never written through.
  new_prefix
  reuse_prefix=1
  system32=$WINEPREFIX/drive_c/windows/system32
  rm "$system32/rundll32.exe"
  cp "$(dirname "$quelmo")/cmd/launcher/recorder.exe" "$system32/rundll32.exe"
  run_env=(WINEDLLOVERRIDES="$WINEDLLOVERRIDES;rundll32.exe=n")
  (
    run_quelmo admin-open admin --open
    echo "$rc" >"$work/admin-open.rc"
  ) &
  opener=$!
  for _ in $(seq 300); do
    [ -f "$system32/rundll32.exe.record" ] && break
    sleep 0.2
  done
  sleep 1
  kill -0 "$opener" 2>/dev/null || fail "admin --open ended before its URL handler"
  : >"$system32/rundll32.exe.release"
  wait "$opener"
  rc=$(cat "$work/admin-open.rc")
  expect admin-open 0 '管理控制台：https://control.quelmo.example/admin' ''
  got=$(grep '^arg' "$system32/rundll32.exe.record" 2>/dev/null | tr -d '\r')
  want=$'arg0=C:\\windows\\system32\\rundll32.exe\narg1=url.dll,FileProtocolHandler\narg2=https://control.quelmo.example/admin'
  [ "${got,,}" = "${want,,}" ] || fail "admin --open: the URL handler got:"$'\n'"$got"$'\n'"want:"$'\n'"$want"
  grep -qx 'released' "$system32/rundll32.exe.ended" 2>/dev/null || fail "admin --open: the handler was not waited for"
  reuse_prefix=
  run_env=()
fi

# No secret of the fixtures in anything the cases printed.
for s in "${SECRETS[@]}"; do
  [ -n "$s" ] || fail "a fixture secret is empty"
  grep -F -- "$s" "$work/all-output" >/dev/null && fail "a secret was printed: ${s:0:6}…"
done
harness_end
