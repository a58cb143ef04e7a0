#!/usr/bin/env bash
# The Windows archive as `cpack` makes it from the Windows build: exactly the
# three programs, the PowerShell completion, the README and the licence; the
# programs hardened; unpacked into a folder whose name has spaces and letters
# beyond ASCII, its quelmo.exe runs under wine: the root help, and `version`
# against the Linux stand-in on loopback.
#
#   archive_test.sh <windows build dir> <linux build dir>
set -uo pipefail
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
devnet_pid=
trap 'kill $devnet_pid 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
stop() {
  echo "Windows archive under wine: FAIL ($*)"
  exit 1
}

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$win/CPackConfig.cmake")
[ -n "$version" ] || stop "no version in $win/CPackConfig.cmake"
(cd "$work" && cpack -G ZIP --config "$win/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
  stop "cpack: $(cat "$work/cpack.log")"
zip=$work/pkg/quelmo-$version-windows-amd64.zip
[ -f "$zip" ] || stop "no $(basename "$zip") in: $(ls "$work/pkg")"

# Everything at the archive's top, and nothing else.
entries=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
want="LICENSE README.md quelmo-setup.exe quelmo-windows.exe quelmo.exe quelmo.ps1 "
[ "$entries" = "$want" ] || fail "archive holds: $entries; want: $want"

dir="$work/Quelmo Ünïcødé 程序 test"
mkdir -p "$dir"
unzip -q "$zip" -d "$dir" || stop "unzip failed"
cmp -s "$dir/quelmo.exe" "$win/quelmo.exe" || fail "quelmo.exe is not the build's"
cmp -s "$dir/quelmo.ps1" "$linux/docs/quelmo.ps1" || fail "quelmo.ps1 is not the Linux build's"
grep -q "^BSD 3-Clause License" "$dir/LICENSE" || fail "LICENSE: $(head -n 1 "$dir/LICENSE")"
bash "$here/../package/hardening.sh" "$dir/quelmo.exe" "$dir/quelmo-windows.exe" "$dir/quelmo-setup.exe" ||
  fail "the archive's programs are not hardened"

# run <name> <args...>: quelmo.exe from the unpacked folder; stdout, stderr and
# the status land in $work/<name>.*
run() {
  local name=$1
  shift
  timeout 120 wine "$dir/quelmo.exe" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}

run help --help
[ "$(cat "$work/help.status")" = 0 ] || fail "--help: status $(cat "$work/help.status"): $(cat "$work/help.err")"
[ "$(head -n 2 "$work/help.err" | tr -d '\r')" = $'DESCRIPTION\n  Control this machine\'s Quelmo node.' ] ||
  fail "--help: first lines: $(head -n 2 "$work/help.err")"
grep -q '^  version ' "$work/help.err" || fail "--help lists no version command"

# shellcheck source=../../testing/start_devnet.sh
. "$here/../../testing/start_devnet.sh"
start_devnet "$linux/testing/quelmo-devnet" "$work/devnet.out" || stop "no stand-in"
run version version --socket="$daemon"
[ "$(cat "$work/version.status")" = 0 ] ||
  fail "version: status $(cat "$work/version.status"): $(cat "$work/version.err")"
tr -d '\r' <"$work/version.out" >"$work/version.txt"
grep -q "^quelmo $version (windows/amd64, " "$work/version.txt" || fail "version: $(cat "$work/version.txt")"
# The daemon's line, as the Linux program shows it: the stand-in answered.
daemon_line=$("$linux/quelmo" version --socket="$daemon" | sed -n 2p)
case $daemon_line in *stand-in*) ;; *) fail "the Linux program shows the daemon as: $daemon_line" ;; esac
[ "$(sed -n 2p "$work/version.txt")" = "$daemon_line" ] ||
  fail "version: daemon line $(sed -n 2p "$work/version.txt"), want $daemon_line"

if [ "$failures" -eq 0 ]; then
  echo "Windows archive under wine: PASS"
else
  echo "Windows archive under wine: FAIL ($failures)"
  exit 1
fi
