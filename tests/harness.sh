# shellcheck shell=bash
# The black-box harness, sourced by every case list in tests/cases. A case list
# runs against a built program of either platform: the Linux `quelmo`, or
# `quelmo.exe` under wine, each case then in a wine prefix of its own (its own
# profile, session files and system folder), hard-linked from a template.
#
#   harness_begin <suite> <program> <Linux build directory>
#     sets quelmo (absolute), build (the Linux build, which has the stand-ins),
#     platform ("linux" or "windows"), work (removed at exit) and failures.
#   harness_end           prints PASS or what failed and exits with the outcome.
#   track <pid>           a background process stopped at exit.
#   fail <text>           counts a failure and goes on.
#   native_path <path>    the path as the program is given it.
#   new_prefix            (Windows) a fresh wine prefix in WINEPREFIX; the one
#                         before it ends.
#   run_quelmo <name> <args...>
#     runs the program (on Windows in a fresh prefix, or in the current one
#     while reuse_prefix is set) with standard input from $stdin (default
#     /dev/null), the variables of the array run_env, and killed after
#     $run_timeout seconds (default 60, under wine 120; status 137); its
#     outputs without carriage returns land in $work/<name>.out and .err, its
#     status in $rc.
#   program <args...>     the same run with the caller's own redirections.
#   lost_start <status> <stdout file> <stderr file>
#     whether a wine run lost its start (see below) and is to be run again.
#   expect <name> <status> <stdout> <stderr>
#     stdout: the exact text ("-": not checked); stderr: the exact text, "~text"
#     for text it must contain, "" for none. Trailing line breaks are not
#     compared.
#   expect_line <name> <line>
#     standard output holds this whole line.
#   check <name> <status> <stdout> <stderr> -- <args...>
#     run_quelmo and expect in one; a name "linux:…" or "windows:…" runs on that
#     platform only (for_here reads such a name for case lists of their own).
#
# Where the platforms legitimately differ, a case says so once: by such a name,
# or by testing $platform.

harness_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Most lists start quelmo-devnet: start_devnet comes with the harness.
# shellcheck source=../../testing/start_devnet.sh  (as the case lists see it)
. "$harness_dir/../testing/start_devnet.sh"

harness_begin() {
  suite=$1
  quelmo=$(realpath "$2")
  build=$(realpath "$3")
  work=$(mktemp -d)
  failures=0
  stdin=/dev/null
  run_env=()
  harness_pids=()
  trap harness_cleanup EXIT
  if [[ $quelmo == *.exe ]]; then
    platform=windows
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # The template every case's prefix is linked from; made once.
    harness_template=${QUELMO_WINE_TEMPLATE:-$build/../wineprefix}
    WINEPREFIX=$harness_template bash "$harness_dir/wine/prefix.sh" ||
      { echo "FAIL $suite: no wine prefix"; exit 1; }
    harness_template=$(realpath "$harness_template")
  else
    platform=linux
  fi
}

harness_cleanup() {
  local p
  for p in "${harness_pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${harness_pids[@]}"; do wait "$p" 2>/dev/null; done
  if [ "$platform" = windows ]; then
    end_prefix
    wait 2>/dev/null
    # Prefixes of cases that ran in subshells of their own.
    for p in "$work"/wine/*/; do
      [ -d "$p" ] && WINEPREFIX=$p wineserver -k >/dev/null 2>&1
    done
  fi
  rm -rf "$work"
}

harness_end() {
  if [ "$failures" -eq 0 ]; then
    echo "PASS $suite ($platform)"
    exit 0
  fi
  echo "FAIL $suite ($platform): $failures failure(s)"
  exit 1
}

track() { harness_pids+=("$@"); }

fail() {
  echo "FAIL $suite ($platform): $*"
  failures=$((failures + 1))
}

native_path() {
  if [ "$platform" = windows ]; then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi
}

# new_prefix: points WINEPREFIX at a new prefix linked from the template. Its
# server and services start here, with their output apart from the case's:
# wine's device host has been seen crashing under load (in its ntoskrnl.exe,
# whatever the program) and would otherwise print into the standard error of
# the program that happened to start it.
new_prefix() {
  end_prefix
  mkdir -p "$work/wine"
  local p
  p=$(mktemp -d "$work/wine/XXXXXX")
  rmdir "$p"
  bash "$harness_dir/wine/linked_prefix.sh" "$harness_template" "$p"
  export WINEPREFIX=$p
  wineserver -p >"$p/server.log" 2>&1
  wine cmd.exe /c exit >"$p/services.log" 2>&1
}

# end_prefix: stops the server of the prefix new_prefix made last and removes
# it, in the background.
end_prefix() {
  [ -n "${WINEPREFIX:-}" ] && [[ $WINEPREFIX == "$work"/wine/* ]] || return 0
  (
    wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
  ) &
  unset WINEPREFIX
}

# The command line that runs the program on this platform.
program() {
  if [ "$platform" = linux ]; then
    timeout -s KILL "${run_timeout:-60}" env "${run_env[@]}" "$quelmo" "$@"
  else
    [ -n "${reuse_prefix:-}" ] || new_prefix
    timeout -s KILL "${run_timeout:-120}" env "${run_env[@]}" wine "$quelmo" "$@"
  fi
}

# lost_start <status> <stdout file> <stderr file>: whether a run under wine
# ended as wine sometimes ends a process under load before the program's own
# code has run: status 1 and not a byte on either stream (about one run in a
# thousand; a traced build showed the program had not even returned from its
# main function). The program never fails silently, so such a run is tried
# once more, and said so.
lost_start() {
  [ "$platform" = windows ] && [ "$1" = 1 ] && [ ! -s "$2" ] && [ ! -s "$3" ] || return 1
  echo "note: $suite: a run under wine ended with status 1 and no output; running it again" >&2
}

run_quelmo() {
  local name=$1
  shift
  rc=0
  program "$@" <"$stdin" >"$work/$name.raw" 2>"$work/$name.rawerr" || rc=$?
  if lost_start "$rc" "$work/$name.raw" "$work/$name.rawerr"; then
    rc=0
    program "$@" <"$stdin" >"$work/$name.raw" 2>"$work/$name.rawerr" || rc=$?
  fi
  tr -d '\r' <"$work/$name.raw" >"$work/$name.out"
  tr -d '\r' <"$work/$name.rawerr" >"$work/$name.err"
}

expect() {
  local name=$1 status=$2 out=$3 err=$4
  [ "$rc" = "$status" ] || fail "$name: exit status $rc, want $status: $(cat "$work/$name.err")"
  if [ "$out" != - ] && [ "$(cat "$work/$name.out")" != "$(printf '%s' "$out")" ]; then
    fail "$name: standard output:"$'\n'"$(cat "$work/$name.out")"$'\n'"want:"$'\n'"$out"
  fi
  case $err in
  "~"*)
    grep -F -- "${err#\~}" "$work/$name.err" >/dev/null ||
      fail "$name: standard error without ${err#\~}: $(cat "$work/$name.err")"
    ;;
  *)
    [ "$(cat "$work/$name.err")" = "$(printf '%s' "$err")" ] ||
      fail "$name: standard error:"$'\n'"$(cat "$work/$name.err")"$'\n'"want:"$'\n'"$err"
    ;;
  esac
}

expect_line() {
  # grep reads to the end: with -q it could stop at the match and cut off a
  # producer in a pipeline.
  grep -xF -- "$2" "$work/$1.out" >/dev/null || fail "$1: no line '$2' in: $(cat "$work/$1.out")"
}

# for_here <name>: the case's name without its platform mark; fails when the
# case is marked for the other platform.
for_here() {
  case $1 in
  linux:* | windows:*)
    [ "${1%%:*}" = "$platform" ] || return 1
    printf '%s' "${1#*:}"
    ;;
  *) printf '%s' "$1" ;;
  esac
}

check() {
  local name status=$2 out=$3 err=$4
  name=$(for_here "$1") || return 0
  shift 5
  run_quelmo "$name" "$@"
  expect "$name" "$status" "$out" "$err"
}
