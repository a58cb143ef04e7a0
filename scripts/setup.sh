#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on a fresh Debian machine (run as root).
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libgtest-dev libgmock-dev googletest clang-format
  clang libclang-rt-dev  # libFuzzer for fuzz/run.sh
  libboost1.74-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev libcurl4-openssl-dev
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  wine64 wine xvfb xauth x11-utils
  curl jq hyperfine tmux time python3
  nginx-light  # the benches serve their answers and files from it
  dpkg-dev gnupg fakeroot dpkg-repack socat openssl iproute2 lintian  # the package tests
  mandoc shellcheck  # the manual page and completion checks
  zsh fish groff man-db bsdextrautils chromium python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # No service a package brings starts (nginx would listen on every address):
  # the benches start their own on loopback. policy-rc.d is Debian's switch.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod 755 "$policy"
    trap 'rm -f "$policy"' EXIT
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
