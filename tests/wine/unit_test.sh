#!/usr/bin/env bash
# Runs the unit tests built for Windows (tests/quelmo_unit_tests.exe) under wine.
#
#   unit_test.sh <windows build dir> <linux build dir>
set -uo pipefail
exe=$1/tests/quelmo_unit_tests.exe
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$exe" ] || { echo "FAIL: $exe was not built (configure with -DQUELMO_TESTS=ON)"; exit 1; }
timeout 900 wine "$exe" --gtest_brief=1
