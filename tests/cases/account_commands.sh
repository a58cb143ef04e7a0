# The account-command cases the Linux program and quelmo.exe under wine both
# run (tests/blackbox/account_commands.sh, tests/wine/account_commands_test.sh).
# Sourced, not run. The runner provides:
#   run_quelmo <out> <err> <args...>  runs the program, returns its status;
#   native_path <unix path>           the path as the program is given it;
#   platform                          "linux" or "windows".
# and calls setup_fixtures <linux quelmo> <control URL> <work dir>, then cases.

# check <where> <name> <status> <stdout line> <stderr> -- <args...>
#   where: "all" or "linux" (wine sees through Unix symbolic links and pipes);
#   stdout line: a whole line the output must hold ("" for an empty output; a
#   trailing * matches a prefix); stderr: the whole error output ("" for none).
#   @STATE@ (admin session), @MEMBER@ (member session), @SECOND@ (another
#   session of the admin), @STALE@ (revoked session), @NONE@ (no session), @URL@ and @REQ/<name>@ (request files) are
#   replaced first.

setup_fixtures() {
  local quelmo=$1 work=$3
  URL=$2
  FIX=$work/fixtures
  mkdir -p "$FIX/none" "$FIX/req/dir"
  PASSWORD=pw-canary-7Hq2
  "$quelmo" login --control-url="$URL" --register --username=alice --password="$PASSWORD" \
    --statedir="$FIX/state" >/dev/null 2>&1 || return 1
  "$quelmo" login --control-url="$URL" --register --username=bob --password="$PASSWORD" \
    --statedir="$FIX/member" >/dev/null 2>&1 || return 1
  # A second session of alice, ended by an e-mail request.
  "$quelmo" login --control-url="$URL" --username=alice --password="$PASSWORD" \
    --statedir="$FIX/second" >/dev/null 2>&1 || return 1
  "$quelmo" login --control-url="$URL" --username=alice --password="$PASSWORD" \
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

check() {
  local where=$1 name=$2 status=$3 line=$4 err=$5
  shift 6
  [ "$where" = all ] || [ "$where" = "$(platform)" ] || return 0
  local args=() a
  for a in "$@"; do args+=("$(expand "$a")"); done
  line=$(expand "$line")
  err=$(expand "$err")
  local before got
  before=$(session_files)
  run_quelmo "$WORK/out" "$WORK/err" "${args[@]}"
  got=$?
  tr -d '\r' <"$WORK/out" >"$WORK/out.txt"
  tr -d '\r' <"$WORK/err" >"$WORK/err.txt"
  cat "$WORK/out.txt" "$WORK/err.txt" >>"$WORK/all-output"
  [ "$got" = "$status" ] || fail "$name: exit status $got, want $status ($(cat "$WORK/err.txt"))"
  if [ -z "$line" ]; then
    [ -s "$WORK/out.txt" ] && fail "$name: output: $(cat "$WORK/out.txt")"
  elif [[ $line == *'*' ]]; then
    awk -v p="${line%\*}" 'index($0, p) == 1 { found = 1 } END { exit !found }' "$WORK/out.txt" ||
      fail "$name: no line starting with ${line%\*} in: $(cat "$WORK/out.txt")"
  else
    grep -qxF -- "$line" "$WORK/out.txt" || fail "$name: no line $line in: $(cat "$WORK/out.txt")"
  fi
  [ "$(cat "$WORK/err.txt")" = "$err" ] || fail "$name: error output: $(cat "$WORK/err.txt"), want $err"
  [ "$(session_files)" = "$before" ] || fail "$name: a session file changed"
}

# No secret of the fixtures in anything the cases printed.
check_no_secrets() {
  local s
  for s in "${SECRETS[@]}"; do
    [ -n "$s" ] || fail "a fixture secret is empty"
    grep -qF -- "$s" "$WORK/all-output" && fail "a secret was printed: ${s:0:6}…"
  done
  return 0
}

cases() {
  local open_cmd='quelmo login --control-url=https://your-control-server --username=<you>'
  check all invite-positional 1 "" 'quelmo: invite takes no arguments, got "x"' -- \
    invite --statedir=@STATE@ x
  check all invite-negative-uses 1 "" \
    'quelmo: --uses must not be negative, got -1; use --unlimited for an unlimited code' -- \
    invite --statedir=@STATE@ --uses=-1
  check all invite-unlimited-and-uses-0 1 "" \
    'quelmo: --unlimited and --uses contradict each other: pick one' -- \
    invite --statedir=@STATE@ --unlimited --uses=0
  check all invite-negative-expiry 1 "" 'quelmo: --expires must not be negative, got -1h30m0s' -- \
    invite --statedir=@STATE@ --expires=-90m
  check all invite-no-session 1 "" "quelmo: not logged in: run \`$open_cmd\` first" -- \
    invite --statedir=@NONE@
  check all invite-stale-session 1 "" \
    "quelmo: the stored session for @URL@ is no longer valid (accounts: session expired or revoked); run \`quelmo login\` again" -- \
    invite --statedir=@STALE@
  check all invite-member 1 "" 'quelmo: accounts: only administrators can invite people' -- \
    invite --statedir=@MEMBER@
  check all invite-single 0 'Send this to them; it can be used once.' "" -- \
    invite --statedir=@STATE@
  check all invite-once 0 'Send this to them; it can be used once.' "" -- \
    invite --statedir=@STATE@ --uses=1
  check all invite-five 0 'Send this to them; it can be used 5 times.' "" -- \
    invite --statedir=@STATE@ --uses=5 --expires=8h
  check all invite-unlimited 0 'Send this to them; it can be used any number of times (unlimited).' \
    "" -- invite --statedir=@STATE@ --unlimited --note="company onboarding"
  check all invite-note 0 'Note: for bob' "" -- invite --statedir=@STATE@ --note="for bob"
  check all invite-command 0 \
    '  quelmo login --control-url=@URL@ --register --username=<their-name> --invite=*' "" -- \
    invite --statedir=@STATE@
  check all invite-json-expiry 0 '  "expiresIn": 5400000000000' "" -- \
    invite --statedir=@STATE@ --json --expires=90m
  check all invite-json-no-expiry 0 '  "controlUrl": "@URL@"' "" -- \
    invite --statedir=@STATE@ --json

  check all admin-positional 1 "" 'quelmo: admin 不接受位置参数' -- admin x
  check all admin-positional-after-flag 1 "" 'quelmo: admin 不接受位置参数' -- admin x --open
  check all admin 0 '管理控制台：https://control.quelmo.example/admin' "" -- admin

  check all email-page 0 '邮箱管理：https://control.quelmo.example/admin#account' "" -- email
  check all email-page-positional 0 '修改须验证旧邮箱，再验证新邮箱；首次绑定只需验证新邮箱。' "" -- \
    email x
  check all email-directory 1 "" 'quelmo: 邮箱请求文件无效' -- email --request=@REQ/dir@
  check all email-too-big 1 "" 'quelmo: 邮箱请求文件无效' -- email --request=@REQ/big@
  check linux email-symlink 1 "" 'quelmo: 邮箱请求文件无效' -- email --request=@REQ/link@
  check linux email-pipe 1 "" 'quelmo: 邮箱请求文件无效' -- email --request=@REQ/fifo@
  check linux email-device 1 "" 'quelmo: 邮箱请求文件无效' -- email --request=/dev/null
  check all email-not-json 1 "" 'quelmo: 邮箱请求格式无效' -- email --request=@REQ/bad@
  check all email-no-session 1 "" \
    'quelmo: SESSION_REQUIRED: 请先验证账号身份，再管理邮箱；设备连接不受影响' -- \
    email --request=@REQ/send@ --statedir=@NONE@
  check all email-unknown-operation 1 "" 'quelmo: 不支持的邮箱操作' -- \
    email --statedir=@STATE@ --request=@REQ/unknown@
  check all email-profile 0 '    "username": "alice"' "" -- \
    email --request=@REQ/profile@ --statedir=@STATE@
  check all email-send 0 '  "sent": true' "" -- email --request=@REQ/send@ --statedir=@STATE@
  check all email-flags-after 0 '  "sent": true' "" -- email x --request=@REQ/send@ --statedir=@STATE@
  check all email-logout 0 '  "loggedOut": true' "" -- \
    email --request=@REQ/logout@ --statedir=@SECOND@
  check all email-ended-session 1 "" 'quelmo: accounts: session expired or revoked' -- \
    email --request=@REQ/profile@ --statedir=@SECOND@

  check all plan-no-session 1 "" 'quelmo: 请先运行 quelmo login 登录账号，再查看套餐' -- \
    plan --statedir=@NONE@
  check all plan-name 0 '套餐：标准版' "" -- plan --statedir=@STATE@
  check all plan-unlimited 0 '设备：3 / 不限' "" -- plan --statedir=@STATE@
  check all plan-upgrade 0 '订阅与升级：https://control.example.com/admin#plan' "" -- \
    plan --statedir=@STATE@ extra
  check all plan-json 0 '    "deviceLimit": 0,' "" -- plan --statedir=@STATE@ --json

  check all reset-password 0 '请在浏览器打开 https://control.quelmo.example/reset-password' "" -- \
    reset-password a b
}
