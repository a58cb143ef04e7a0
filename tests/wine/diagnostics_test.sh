#!/usr/bin/env bash
# ping, netcheck and diagnose of quelmo.exe under wine, from the same list of
# cases as the Linux black-box run.
#
#   diagnostics_test.sh <windows build dir> <linux build dir>
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec bash "$root/tests/blackbox/diagnostics.sh" "$(cd "$1" && pwd)/quelmo.exe" "$(cd "$2" && pwd)" wine
