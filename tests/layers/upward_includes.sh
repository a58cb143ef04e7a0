#!/usr/bin/env bash
# A layer compiles with the include directories its library is given: headers of its
# own layer and those below are found, a header of a higher layer is not.
#
#   upward_includes.sh <c++ compiler> <foundation include dirs> <domain include dirs>
# (include dirs as CMake lists, separated by ';')
set -uo pipefail
cxx=$1
IFS=';' read -r -a foundation <<<"$2"
IFS=';' read -r -a domain <<<"$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Quoted includes look in the including file's folder first: probe from an empty one.
cd "$work"
failures=0

# check <layer> <header> <found|refused>
check() {
  local -n dirs=$1
  local flags=() d
  for d in "${dirs[@]}"; do flags+=("-I$d"); done
  echo "#include \"$2\"" >probe.cpp
  if "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" probe.cpp 2>err.txt; then
    [ "$3" = found ] && return
    echo "FAIL: $1 includes $2, a header of a higher layer"
  elif grep -q "$2: No such file or directory" err.txt; then
    [ "$3" = refused ] && return
    echo "FAIL: $1 cannot include $2"
  else
    echo "FAIL: $1 including $2:"
    cat err.txt
  fi
  failures=$((failures + 1))
}

check foundation lib/error.h found
check foundation version/version.h refused
check foundation cli/cli.h refused
check domain lib/error.h found
check domain version/version.h found
check domain cli/cli.h refused
[ "$failures" -eq 0 ]
