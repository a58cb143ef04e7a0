#!/usr/bin/env bash
# Makes the wine prefix the Windows tests share, once; later runs reuse it.
set -euo pipefail
: "${WINEPREFIX:?}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  timeout 300 wine wineboot --init >/dev/null 2>&1 || true
  timeout 120 wineserver --wait || true
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "could not create the wine prefix $WINEPREFIX"; exit 1; }
