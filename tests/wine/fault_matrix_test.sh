#!/usr/bin/env bash
# The rows of the fault matrix marked for Windows, run against quelmo.exe
# under wine.
#
#   fault_matrix_test.sh <windows build dir> <linux build dir>
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
bash "$root/tests/blackbox/fault_matrix.sh" "$win/quelmo.exe" "$linux"
