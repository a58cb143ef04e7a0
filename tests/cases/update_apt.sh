#!/usr/bin/env bash
# The APT route of `update`, which only Linux has: stand-in apt-get, dpkg-query
# and sudo, alone on the search path, record how they were run, as root and as
# another user.
# Usage: update_apt.sh <quelmo or quelmo.exe> <Linux build directory>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../harness.sh
. "$here/../harness.sh"
harness_begin update_apt "$1" "$2"
[ "$platform" = linux ] || { echo "SKIP update_apt: an APT upgrade is Linux only"; exit 0; }

bin=$work/bin
mkdir -p "$bin"
for p in apt-get dpkg-query sudo; do
  cat >"$bin/$p" <<SCRIPT
#!/bin/sh
printf '%s' "$p" >>"$work/apt.log"
for a in "\$@"; do printf ' [%s]' "\$a" >>"$work/apt.log"; done
echo >>"$work/apt.log"
case $p in
  dpkg-query) printf '%s' "\${DPKG_STATUS-install ok installed}" ;;
  sudo) shift; exec "\$@" ;;
  apt-get) echo "apt-get ran \$1"; [ "\$1" != "\${APT_FAIL-}" ] ;;
esac
SCRIPT
  chmod 755 "$bin/$p"
done
apt() {  # apt <name> <as user> [env...]: runs `quelmo update` with only the stand-ins found
  local name=$1 user=$2
  shift 2
  : >"$work/apt.log"
  chmod 666 "$work/apt.log"
  local run=(env -i PATH="$bin" "$@" "$quelmo" update)
  if [ "$user" != root ]; then run=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups "${run[@]}"); fi
  "${run[@]}" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}
apt apt-root root
[ "$(cat "$work/apt-root.status")" = 0 ] || fail "apt as root: $(cat "$work/apt-root.err")"
[ "$(cat "$work/apt.log")" = "dpkg-query [-W] [-f=\${Status}] [quelmo]
apt-get [update]
apt-get [install] [--only-upgrade] [--assume-yes] [quelmo]" ] || fail "apt as root ran: $(cat "$work/apt.log")"
[ "$(cat "$work/apt-root.out")" = "Refreshing APT and upgrading Quelmo; quelmod may briefly reconnect.
apt-get ran update
apt-get ran install
Quelmo update complete." ] || fail "apt as root printed: $(cat "$work/apt-root.out")"

if id nobody >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  chmod 755 "$work"
  apt apt-user nobody
  [ "$(cat "$work/apt-user.status")" = 0 ] || fail "apt as nobody: $(cat "$work/apt-user.err")"
  [ "$(grep -c '^sudo \[--\] \[apt-get\]' "$work/apt.log")" = 2 ] || fail "apt as nobody ran: $(cat "$work/apt.log")"
  rm "$bin/sudo"
  apt apt-nosudo nobody
  grep -qx 'quelmo: quelmo update needs sudo or a root shell: exec: "sudo": executable file not found in $PATH' \
    "$work/apt-nosudo.err" || fail "apt without sudo: $(cat "$work/apt-nosudo.err")"
fi

apt apt-missing root DPKG_STATUS="deinstall ok config-files"
grep -q '^quelmo: quelmo is not installed as a Debian package; configure https://.* and run apt-get install quelmo first$' \
  "$work/apt-missing.err" || fail "apt not installed: $(cat "$work/apt-missing.err")"
[ "$(cat "$work/apt.log")" = "dpkg-query [-W] [-f=\${Status}] [quelmo]" ] || fail "apt not installed ran: $(cat "$work/apt.log")"

apt apt-fail root APT_FAIL=install
grep -qx 'quelmo: apt-get install --only-upgrade --assume-yes quelmo failed: exit status 1' \
  "$work/apt-fail.err" || fail "apt failure: $(cat "$work/apt-fail.err")"
grep -qx 'apt-get ran update' "$work/apt-fail.out" || fail "apt failure output: $(cat "$work/apt-fail.out")"

rm "$bin/dpkg-query"
apt apt-nodpkg root
grep -qx 'quelmo: quelmo update needs dpkg-query: exec: "dpkg-query": executable file not found in $PATH' \
  "$work/apt-nodpkg.err" || fail "apt without dpkg-query: $(cat "$work/apt-nodpkg.err")"

harness_end
