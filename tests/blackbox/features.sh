#!/usr/bin/env bash
# The node feature commands of the built program against quelmo-devnet: the
# shared cases of cases/features.sh, the key file's mode, and the APT route of
# `update` with stand-in apt-get, dpkg-query and sudo on the search path.
# Usage: features.sh <quelmo> <build directory>
set -uo pipefail

quelmo=$1
devnet=$2/testing/quelmo-devnet
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../testing/start_devnet.sh
. "$here/../../testing/start_devnet.sh"
work=$(mktemp -d)
devnet_pid=
cleanup() {
  if [ -n "$devnet_pid" ]; then kill "$devnet_pid" 2>/dev/null; wait "$devnet_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL features: $*"; failures=$((failures + 1)); }

start_devnet "$devnet" "$work/devnet.out" || { echo "FAIL features: no stand-in"; exit 1; }

scratch=$work/scratch
# shellcheck source=cases/fixtures.sh
. "$here/cases/fixtures.sh"
make_fixtures "$scratch"

strip_newlines() {
  local s=$1
  while [[ $s == *$'\n' ]]; do s=${s%$'\n'}; done
  printf '%s' "$s"
}

c() {
  local name=$1 status=$2 want_out=$3 want_err=$4
  shift 5
  case $name in windows:*) return ;; linux:*) name=${name#linux:} ;; esac
  local args=() a
  for a in "$@"; do args+=("${a//@DIR/$scratch}"); done
  timeout 60 "$quelmo" --socket="$daemon" "${args[@]}" >"$work/$name.out" 2>"$work/$name.err"
  local got=$?
  [ "$got" = "$status" ] || fail "$name: exit status $got, want $status: $(cat "$work/$name.err")"
  if [ "$want_out" != - ]; then
    [ "$(cat "$work/$name.out")" = "$(strip_newlines "$want_out")" ] ||
      fail "$name: standard output:"$'\n'"$(cat "$work/$name.out")"$'\n'"want:"$'\n'"$want_out"
  fi
  if [ -n "$want_err" ]; then
    grep -qF -- "$want_err" "$work/$name.err" || fail "$name: standard error: $(cat "$work/$name.err")"
  else
    [ ! -s "$work/$name.err" ] || fail "$name: standard error: $(cat "$work/$name.err")"
  fi
}
# shellcheck source=cases/features.sh
. "$here/cases/features.sh"

# The certificate files: the key owner-only, the chain readable.
[ "$(stat -c %a "$scratch/machine.key")" = 600 ] || fail "cert: key mode $(stat -c %a "$scratch/machine.key")"
[ "$(stat -c %a "$scratch/machine.crt")" = 644 ] || fail "cert: chain mode $(stat -c %a "$scratch/machine.crt")"
grep -q "BEGIN PRIVATE KEY" "$scratch/machine.key" || fail "cert: key contents"

# The APT route with stand-in programs that record how they were run.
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

[ "$failures" -eq 0 ] || { echo "FAIL features: $failures failure(s)"; exit 1; }
echo "PASS features"
