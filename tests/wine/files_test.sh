#!/usr/bin/env bash
# The black-box file cases, run against quelmo.exe under wine.
#
#   files_test.sh <windows build dir> <linux build dir>
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
bash "$root/tests/blackbox/files.sh" "$win/quelmo.exe" "$linux"
