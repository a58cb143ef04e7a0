# The black-box cases of the node feature commands, shared by the Linux run
# (tests/blackbox/features.sh) and the Windows run under wine
# (tests/wine/features_test.sh). Sourced; the runner defines `c`:
#
#   c <name> <exit status> <standard output, exactly | -> <text in standard error | -> -- <args...>
#
# A name "linux:..." or "windows:..." runs on that platform only. In arguments,
# @DIR/<name> is a file in the run's scratch directory, in the platform's form.
# The cases run in order against one quelmo-devnet and change its state.

tun_err='this node is using a TUN device, so the operating system already reaches the ovrelnet and no proxy is needed'
usage_err='usage: quelmo serve https:<port> <local URL> | quelmo serve off <port> | quelmo serve status'
exits=$'build-runner\t100.64.0.6\tnBuild6CNTRL\t在线\nhk-gateway\t100.64.0.5\tnHkgw5CNTRL\t在线\n'
values() {
  printf '{\n  "allowIncoming": %s,\n  "acceptDNS": %s,\n  "acceptRoutes": %s,\n  "allowLAN": %s,\n  "allowRemoteUpdate": %s,\n  "autoInstall": %s\n}\n' "$@"
}
row() { printf '%-40s -> %s %s\n' "$@"; }

c proxy-tun 1 $'no userspace proxy is running\n' "$tun_err" -- proxy
c proxy-tun-json 1 $'{\n  "TUN": true\n}\n' "$tun_err" -- proxy --json
c proxy-args 1 '' 'proxy takes no arguments, got "extra"' -- proxy extra

c exit-list 0 $'出口上网 · hk-gateway\n'"$exits" '' -- exit-node
c exit-two 1 '' 'select one exit node, or none for ordinary Internet' -- exit-node a b
c exit-not-offered 1 '' 'peer "nas" does not offer to be an exit node' -- exit-node nas
c exit-unknown 1 '' 'no peer named "nowhere" in this ovrelnet' -- exit-node nowhere
c exit-choose 0 - '' -- exit-node build-runner
c exit-none 0 - '' -- exit-node --advertise=false OFF

c settings-read 0 "$(values true true false false false false)" '' -- settings
c settings-switch 0 "$(values false true true false false false)" '' -- settings --allow-incoming=false --accept-routes
c settings-file 0 "$(values false true true true false false)" '' -- set --request @DIR/lan.json
c settings-bad-key 1 '' '不支持的设置项：AllowLAN' -- settings --request=@DIR/badkey.json
c settings-quoted 1 '' '设置值必须为开关' -- settings --request=@DIR/quoted.json
c settings-big 1 '' '设置内容过大' -- settings --request=@DIR/big.json
c settings-dir 1 '' 'not a regular file' -- settings --request=@DIR/adir
c settings-args 1 '' 'settings 不接受位置参数' -- settings extra
c settings-kept 0 "$(values false true true true false false)" '' -- settings

c serve-empty 0 $'nothing is published\n' '' -- serve
c serve-add 0 "$(row https://laptop.ovrel.example http://127.0.0.1:8096 影音库)" '' -- serve https:443 http://127.0.0.1:8096 --name=影音库
c serve-port 0 "$(row https://laptop.ovrel.example http://127.0.0.1:8096 影音库; row https://laptop.ovrel.example:8443 http://127.0.0.1:3000 '')" '' -- serve https:8443 http://127.0.0.1:3000
c serve-zero 1 '' 'bad port in "https:0"; use https:443' -- serve https:0 http://127.0.0.1:1
c serve-case 1 '' "$usage_err" -- serve HTTPS:443 http://127.0.0.1:1
c serve-extra 1 '' "$usage_err" -- serve status extra
c serve-off 0 "$(row https://laptop.ovrel.example:8443 http://127.0.0.1:3000 '')" '' -- serve off 443
c serve-bad-off 1 '' 'bad port "x"' -- serve off x

c cert 0 - '' -- cert --cert-file=@DIR/machine.crt --key-file @DIR/machine.key

c services-no-session 1 '' 'not logged in: run `quelmo login` first' -- services --statedir=@DIR/nostate

c update-install 0 $'已启动稳定版更新，设备可能短暂重新连接。\n' '' -- update --install extra
c update-args 1 '' 'update takes no arguments, got "extra"' -- update extra
c windows:update-linux-only 1 '' 'quelmo update currently supports APT-installed Linux only' -- update
