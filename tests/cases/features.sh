#!/usr/bin/env bash
# The node feature commands against quelmo-devnet: proxy, exit-node, settings,
# serve, cert, services and update, then the files cert writes. The cases run
# in order against one stand-in and change its state.
# Usage: features.sh <quelmo or quelmo.exe> <Linux build directory>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin features "$1" "$2"

start_devnet "$build/testing/quelmo-devnet" "$work/devnet.out" || { fail "no stand-in"; harness_end; }
track "$devnet_pid"

# The request files and directories the cases name under @DIR.
scratch=$work/scratch
mkdir -p "$scratch/adir"
printf '{"allowLAN": true}' >"$scratch/lan.json"
printf '{"AllowLAN": true}' >"$scratch/badkey.json"
printf '{"allowLAN": "true"}' >"$scratch/quoted.json"
{ printf '{}'; head -c 4095 /dev/zero | tr '\0' ' '; } >"$scratch/big.json"

# c <name> <status> <stdout> <stderr> -- <args...>: a case against the stand-in;
# @DIR/<name> is a file of the scratch directory.
c() {
  local name=$1 status=$2 out=$3 err=$4 a args=()
  shift 5
  for a in "$@"; do
    [[ $a =~ ^(.*)@DIR/(.*)$ ]] && a=${BASH_REMATCH[1]}$(native_path "$scratch/${BASH_REMATCH[2]}")
    args+=("$a")
  done
  check "$name" "$status" "$out" "$err" -- --socket="$daemon" "${args[@]}"
}

tun_err='quelmo: this node is using a TUN device, so the operating system already reaches the ovrelnet and no proxy is needed'
usage_err='quelmo: usage: quelmo serve https:<port> <local URL> | quelmo serve off <port> | quelmo serve status'
exits=$'build-runner\t100.64.0.6\tnBuild6CNTRL\t在线\nhk-gateway\t100.64.0.5\tnHkgw5CNTRL\t在线\n'
values() {
  printf '{\n  "allowIncoming": %s,\n  "acceptDNS": %s,\n  "acceptRoutes": %s,\n  "allowLAN": %s,\n  "allowRemoteUpdate": %s,\n  "autoInstall": %s\n}\n' "$@"
}
row() { printf '%-40s -> %s %s\n' "$@"; }

c proxy-tun 1 $'no userspace proxy is running\n' "$tun_err" -- proxy
c proxy-tun-json 1 $'{\n  "TUN": true\n}\n' "$tun_err" -- proxy --json
c proxy-args 1 '' 'quelmo: proxy takes no arguments, got "extra"' -- proxy extra

c exit-list 0 $'出口上网 · hk-gateway\n'"$exits" '' -- exit-node
c exit-two 1 '' 'quelmo: select one exit node, or none for ordinary Internet' -- exit-node a b
c exit-not-offered 1 '' 'quelmo: peer "nas" does not offer to be an exit node: it advertises no default route, or an administrator has not approved it' -- exit-node nas
c exit-unknown 1 '' 'quelmo: no peer named "nowhere" in this ovrelnet; run `quelmo status` to list the peers, or pass an address' -- exit-node nowhere
c exit-choose 0 - '' -- exit-node build-runner
c exit-none 0 - '' -- exit-node --advertise=false OFF

c settings-read 0 "$(values true true false false false false)" '' -- settings
c settings-switch 0 "$(values false true true false false false)" '' -- settings --allow-incoming=false --accept-routes
c settings-file 0 "$(values false true true true false false)" '' -- set --request @DIR/lan.json
c settings-bad-key 1 '' 'quelmo: 不支持的设置项：AllowLAN' -- settings --request=@DIR/badkey.json
c settings-quoted 1 '' 'quelmo: 设置值必须为开关' -- settings --request=@DIR/quoted.json
c settings-big 1 '' 'quelmo: 设置内容过大' -- settings --request=@DIR/big.json
c settings-dir 1 '' "quelmo: open $(native_path "$scratch/adir"): not a regular file" -- settings --request=@DIR/adir
c settings-args 1 '' 'quelmo: settings 不接受位置参数' -- settings extra
c settings-kept 0 "$(values false true true true false false)" '' -- settings

c serve-empty 0 $'nothing is published\n' '' -- serve
c serve-add 0 "$(row https://laptop.ovrel.example http://127.0.0.1:8096 影音库)" '' -- serve https:443 http://127.0.0.1:8096 --name=影音库
c serve-port 0 "$(row https://laptop.ovrel.example http://127.0.0.1:8096 影音库; row https://laptop.ovrel.example:8443 http://127.0.0.1:3000 '')" '' -- serve https:8443 http://127.0.0.1:3000
c serve-zero 1 '' 'quelmo: bad port in "https:0"; use https:443' -- serve https:0 http://127.0.0.1:1
c serve-case 1 '' "$usage_err" -- serve HTTPS:443 http://127.0.0.1:1
c serve-extra 1 '' "$usage_err" -- serve status extra
c serve-off 0 "$(row https://laptop.ovrel.example:8443 http://127.0.0.1:3000 '')" '' -- serve off 443
c serve-bad-off 1 '' 'quelmo: bad port "x"' -- serve off x

c cert 0 - '' -- cert --cert-file=@DIR/machine.crt --key-file @DIR/machine.key

c services-no-session 1 '' 'quelmo: not logged in: run `quelmo login` first' -- services --statedir=@DIR/nostate

c update-install 0 $'已启动稳定版更新，设备可能短暂重新连接。\n' '' -- update --install extra
c update-args 1 '' 'quelmo: update takes no arguments, got "extra"' -- update extra
c windows:update-linux-only 1 '' 'quelmo: quelmo update currently supports APT-installed Linux only' -- update

# The certificate files: the key readable by its owner only, the chain by all
# (on Windows an access list, which wine does not keep).
for f in machine.crt machine.key; do
  [ -s "$scratch/$f" ] || fail "cert: $f not written"
done
grep -q "BEGIN PRIVATE KEY" "$scratch/machine.key" || fail "cert: key contents"
if [ "$platform" = linux ]; then
  [ "$(stat -c %a "$scratch/machine.key")" = 600 ] || fail "cert: key mode $(stat -c %a "$scratch/machine.key")"
  [ "$(stat -c %a "$scratch/machine.crt")" = 644 ] || fail "cert: chain mode $(stat -c %a "$scratch/machine.crt")"
fi

harness_end
