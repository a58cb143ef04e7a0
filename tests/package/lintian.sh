#!/usr/bin/env bash
# The Debian package as cpack makes it, checked by lintian as the
# distribution's maintainers check theirs: nothing at error or warning level.
# Usage: lintian.sh <build directory>
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in cpack lintian; do
  command -v "$tool" >/dev/null || { echo "FAIL lintian: $tool missing (scripts/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1) ||
  { echo "FAIL lintian: cpack: $(cat "$work/cpack.log")"; exit 1; }
deb=$(find "$work" -maxdepth 1 -name 'quelmo_*.deb')
[ -f "$deb" ] || { echo "FAIL lintian: no package in $(ls "$work")"; exit 1; }
# Informational tags are shown but pass.
if ! lintian --fail-on error,warning --display-info "$deb"; then
  echo "FAIL lintian: $(basename "$deb")"
  exit 1
fi
echo "PASS lintian: $(basename "$deb")"
