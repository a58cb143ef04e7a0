#!/usr/bin/env bash
# The hardening the build asks for, read back from the programs themselves.
# ELF (Linux): a position-independent executable, relocations resolved at start
# (BIND_NOW) in a read-only segment (GNU_RELRO), stack canaries
# (__stack_chk_fail) and fortified calls (__*_chk). PE (Windows): ASLR with
# the full 64-bit range and DEP in DllCharacteristics, and the canary code of
# libssp linked in statically.
# Usage: hardening.sh <program>...
set -euo pipefail
failures=0
fail() {
  echo "FAIL hardening: $*"
  failures=$((failures + 1))
}

elf() {
  local f=$1 header dynamic symbols
  # Read whole before matching: grep -q stopping early would fail the pipe.
  header=$(readelf -hW "$f")
  grep -q '^ *Type: *DYN ' <<<"$header" || fail "$f: not position-independent: $(grep Type: <<<"$header")"
  dynamic=$(readelf -dW "$f")
  grep -qE '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" ||
    fail "$f: no BIND_NOW: $(grep FLAGS <<<"$dynamic")"
  grep -qE '\(FLAGS_1\).*PIE' <<<"$dynamic" || fail "$f: FLAGS_1 without PIE"
  grep -q GNU_RELRO <<<"$(readelf -lW "$f")" || fail "$f: no GNU_RELRO segment"
  symbols=$(readelf --dyn-syms -W "$f")
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$f: no stack protector (__stack_chk_fail)"
  grep -qE ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || fail "$f: no fortified function (__*_chk)"
}

pe() {
  local f=$1 header flag
  header=$(objdump -p "$f")
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -q "^[[:space:]]*$flag\$" <<<"$header" || fail "$f: DllCharacteristics without $flag"
  done
  grep -q '__stack_chk_fail$' <<<"$(objdump -t "$f")" || fail "$f: no stack protector (__stack_chk_fail)"
  # Linked in statically: there is no libssp DLL beside the program.
  ! grep -qi 'DLL Name: libssp' <<<"$header" || fail "$f: needs a libssp DLL"
}

[ $# -gt 0 ] || { echo "usage: hardening.sh <program>..."; exit 2; }
for f in "$@"; do
  case $(head -c 4 "$f" | od -An -tx1 | tr -d ' ') in
    7f454c46) elf "$f" ;;
    4d5a*) pe "$f" ;;
    *) fail "$f: neither ELF nor PE" ;;
  esac
done
[ "$failures" -eq 0 ] || exit 1
echo "PASS hardening: $*"
