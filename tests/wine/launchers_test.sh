#!/usr/bin/env bash
# Runs the two Windows launchers under wine, in a throwaway prefix of their own:
# a fake installation under C:\Program Files\Quelmo, a recorder standing in for
# QuelmoDesktop.exe and powershell.exe (it writes its command line, arguments, working
# directory and whether it got a console window), and a reader that reports each
# message box and presses OK. Wine's relay trace shows the exact Win32 calls made.
#
#   launchers_test.sh <windows build dir>
#
# Ends with one PASS or FAIL line; exits 1 on any failure.
set -uo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <windows build dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
export LC_ALL=C.UTF-8

# Message boxes need a display; a private X server keeps them off any real one.
if [ -z "${QUELMO_LAUNCHERS_DISPLAY:-}" ]; then
  exec env QUELMO_LAUNCHERS_DISPLAY=1 timeout 900 \
    xvfb-run -a -s "-nolisten tcp -screen 0 1024x768x24" bash "$0" "$build"
fi

launcher_exe=$build/cmd/quelmo-windows/quelmo-windows.exe
setup_exe=$build/cmd/quelmo-setup/quelmo-setup.exe
recorder_exe=$build/cmd/launcher/recorder.exe
reader_exe=$build/cmd/launcher/boxreader.exe
for f in "$launcher_exe" "$setup_exe" "$recorder_exe" "$reader_exe"; do
  [ -f "$f" ] || { echo "launchers under wine: FAIL (missing $f)"; exit 1; }
done

work=$(mktemp -d /tmp/quelmo-launchers.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

echo "== making a wine prefix in $WINEPREFIX"
timeout 300 wineboot --init >"$work/wineboot.log" 2>&1
timeout 120 wineserver --wait >/dev/null 2>&1
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  cat "$work/wineboot.log"
  echo "launchers under wine: FAIL (no wine prefix)"
  exit 1
fi
# One server for all runs instead of one per run.
timeout 30 wineserver -p
timeout 60 wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /f /d \
  'kernel32.LoadLibraryExW;kernel32.CreateProcessW;user32.MessageBoxW;shell32.ShellExecuteW' \
  >/dev/null 2>&1

drive=$WINEPREFIX/drive_c
installed=$drive/Program\ Files/Quelmo
powershell_dir=$drive/windows/system32/WindowsPowerShell/v1.0
downloads=$drive/Downloads/Quelmo\ Test
start_dir=$drive/work\ dir
mkdir -p "$installed" "$powershell_dir" "$downloads" "$start_dir"
cp "$reader_exe" "$drive/boxreader.exe"

# Windows paths as the launchers see them under wine (WINDIR is C:\windows).
W_POWERSHELL='C:\windows\System32\WindowsPowerShell\v1.0\powershell.exe'
W_INSTALLED='C:\Program Files\Quelmo\QuelmoDesktop.exe'
W_DOWNLOADS='C:\Downloads\Quelmo Test'
W_START='C:\work dir'

checks=0
failures=0
case_name=
fail() {
  echo "  FAIL $case_name: $*"
  failures=$((failures + 1))
}
check() {  # check <description> <command...>
  local what=$1
  shift
  checks=$((checks + 1))
  "$@" || fail "$what"
}

# Every case starts from an empty installation and no PowerShell.
reset_layout() {
  case_name=$1
  echo "-- $case_name"
  rm -rf "${installed:?}"/* "${powershell_dir:?}"/* "${downloads:?}"/*
  rm -f "$drive/box.txt"
}

# The text as wine's trace prints a string: \xxxx for non-ASCII, \\ and \" escaped.
wine_str() {
  local s=$1 out='' ch code i
  for ((i = 0; i < ${#s}; i++)); do
    ch=${s:i:1}
    printf -v code '%d' "'$ch"
    if ((code > 127)); then
      printf -v ch '\\%04x' "$code"
    elif [[ $ch == '\' ]]; then
      ch='\\'
    elif [[ $ch == '"' ]]; then
      ch='\"'
    fi
    out+=$ch
  done
  printf '%s' "$out"
}

# run <unix dir> <windows exe>: runs a launcher there with the relay trace on.
run() {
  local rc=0
  (cd "$1" && WINEDEBUG=+relay timeout 60 wine "$2" 2>"$work/relay.log") || rc=$?
  launcher_rc=$rc
}

# run_with_box <caption> <unix dir> <windows exe>: runs a launcher while the reader
# waits for its box; the launcher can only end after the reader pressed OK.
run_with_box() {
  local reader_rc=0
  (cd "$drive" && timeout 60 wine 'C:\boxreader.exe' "$1" 'C:\box.txt' 40 >/dev/null 2>&1) &
  local reader=$!
  run "$2" "$3"
  wait "$reader" || reader_rc=$?
  check "no message box titled \"$1\" was seen (reader status $reader_rc)" test "$reader_rc" -eq 0
}

relay_calls() { grep -a "Call $1(" "$work/relay.log"; }

# Standard input with the characters grep -E gives a meaning escaped.
re_escape() { sed 's/[][\\.^$*+?(){}|]/\\&/g'; }

# A string as the trace prints it, escaped for grep -E.
lit() { wine_str "$1" | re_escape; }

# expect_call <function> <extended regex>...: exactly one call, matching each regex.
expect_call() {
  local fn=$1 calls re
  shift
  calls=$(relay_calls "$fn")
  check "want one $fn call, got: ${calls:-none}" test "$(grep -c . <<<"$calls")" -eq 1
  for re in "$@"; do
    check "$fn call does not match $re: $calls" grep -qE -- "$re" <<<"$calls"
  done
}

expect_no_call() { check "unexpected $1 call: $(relay_calls "$1")" test -z "$(relay_calls "$1")"; }

expect_exit_zero() { check "launcher exit status $launcher_rc, want 0" test "$launcher_rc" -eq 0; }

# Every load of the DLL goes through LoadLibraryExW with LOAD_LIBRARY_SEARCH_SYSTEM32.
expect_system_dll() {
  local loads
  loads=$(grep -a "LoadLibraryExW(.*L\"$1\"" "$work/relay.log")
  check "$1 loaded: ${loads:-never}" test -n "$loads"
  check "$1 loaded not from the system directory only: $loads" \
    test -z "$(grep -vE ',00000000,[0-9a-f]*00000800\) ret=' <<<"$loads")"
}

# expect_box <caption> <text, or a prefix followed by '*'>: one MessageBoxW call with no
# owner, MB_OK | MB_ICONERROR, the caption and the text, and a box that showed them.
expect_box() {
  local caption=$1 text=$2 text_re
  if [[ $text == *\* ]]; then
    text_re="$(lit "${text%\*}").+"
  else
    text_re=$(lit "$text")
  fi
  expect_call user32.MessageBoxW \
    "MessageBoxW\(00000000,[0-9a-f]+ L\"$text_re\",[0-9a-f]+ L\"$(lit "$caption")\",[0-9a-f]*00000010\) ret="
  expect_system_dll user32.dll

  local shown
  shown=$(cat "$drive/box.txt" 2>/dev/null)
  check "box title: $shown" grep -qxF "title=$caption" <<<"$shown"
  if [[ $text == *\* ]]; then
    echo "   the box said: $(sed -n 's/^text=//p' <<<"$shown")"
    check "box text: $shown" grep -qE "^text=$(printf '%s' "${text%\*}" | re_escape).+" <<<"$shown"
    check "placeholder left in the box text: $shown" test -z "$(grep -F '%1' <<<"$shown")"
  else
    check "box text: $shown" grep -qxF "text=$text" <<<"$shown"
  fi
  check "box buttons: $shown" test "$(grep '^button=' <<<"$shown")" = "button=OK"
  check "box icon: $shown" grep -qx 'icon=yes' <<<"$shown"
}

# expect_started <recorder path> <cwd> <console_window> <args...>: the stand-in ran with
# exactly these arguments (argument 0 first) in cwd and was not waited for.
expect_started() {
  local record=$1.record ended=$1.ended release=$1.release cwd=$2 console=$3 i
  shift 3
  for ((i = 0; i < 150; i++)); do
    [ -f "$record" ] && break
    sleep 0.2
  done
  check "the stand-in was not started" test -f "$record"
  [ -f "$record" ] || return 0
  local want='' n=0 arg
  for arg in "$@"; do
    want+="arg$n=$arg"$'\n'
    n=$((n + 1))
  done
  local got
  got=$(grep '^arg' "$record")$'\n'
  check "arguments: got
$got want
$want" test "$got" = "$want"
  check "working directory: $(grep '^cwd=' "$record")" grep -qxF "cwd=$cwd" "$record"
  check "console window: $(grep '^console_window=' "$record")" grep -qx "console_window=$console" "$record"
  : >"$release"
  for ((i = 0; i < 50; i++)); do
    [ -f "$ended" ] && break
    sleep 0.2
  done
  check "the launcher waited for its child ($(cat "$ended" 2>/dev/null))" grep -qx released "$ended"
}

# The tail of a CreateProcessW call: no security attributes, no inherited handles,
# CREATE_NO_WINDOW alone, our environment, then the working directory.
no_window_in() { printf '%s' ",00000000,00000000,[0-9a-f]*00000000,[0-9a-f]*08000000,00000000,$1"; }

echo "== quelmo-windows"

reset_layout "from a download folder with the client installed"
cp "$launcher_exe" "$downloads/quelmo-windows.exe"
cp "$recorder_exe" "$installed/QuelmoDesktop.exe"
run "$start_dir" "$W_DOWNLOADS\\quelmo-windows.exe"
expect_exit_zero
expect_no_call user32.MessageBoxW
expect_call KERNEL32.CreateProcessW \
  "CreateProcessW\([0-9a-f]+ L\"$(lit "$W_INSTALLED")\",[0-9a-f]+ L\"$(lit "\"$W_INSTALLED\"")\"$(no_window_in 00000000,)"
# Started without a directory, the app inherits the launcher's.
expect_started "$installed/QuelmoDesktop.exe" "$W_START" no "$W_INSTALLED"

reset_layout "from a download folder without an installation"
cp "$launcher_exe" "$downloads/quelmo-windows.exe"
run_with_box "Quelmo 启动失败" "$start_dir" "$W_DOWNLOADS\\quelmo-windows.exe"
expect_exit_zero
expect_box "Quelmo 启动失败" "请先运行 QuelmoSetup.exe 安装客户端，再从开始菜单打开 Quelmo Desktop。"
expect_no_call KERNEL32.CreateProcessW

reset_layout "the installed copy, started in other letter case"
cp "$launcher_exe" "$installed/QuelmoDesktop.exe"
echo 'Write-Output launcher' >"$installed/QuelmoLauncher.ps1"
cp "$recorder_exe" "$powershell_dir/powershell.exe"
run "$start_dir" 'c:\PROGRAM FILES\quelmo\quelmodesktop.EXE'
expect_exit_zero
expect_no_call user32.MessageBoxW
# Paths are built from the one the launcher was started by; wine may adjust the case of
# the drive letter, so take the folder from the call and compare it without case.
dir=$(relay_calls KERNEL32.CreateProcessW | grep -o 'L"[^"]*",[0-9a-f]*,[0-9a-f]*) ret=' |
  sed 's/^L"\(.*\)",.*/\1/; s/\\\\/\\/g')
check "working directory $dir" test "${dir,,}" = 'c:\program files\quelmo'
script="$dir\\QuelmoLauncher.ps1"
expect_call KERNEL32.CreateProcessW \
  "CreateProcessW\([0-9a-f]+ L\"$(lit "$W_POWERSHELL")\",[0-9a-f]+ L\"$(lit "$W_POWERSHELL -NoProfile -ExecutionPolicy Bypass -File \"$script\"")\"$(no_window_in "[0-9a-f]+ L\"$(lit "$dir")\",")"
expect_started "$powershell_dir/powershell.exe" "$dir" no \
  "$W_POWERSHELL" -NoProfile -ExecutionPolicy Bypass -File "$script"

reset_layout "the installed copy without QuelmoLauncher.ps1"
cp "$launcher_exe" "$installed/QuelmoDesktop.exe"
cp "$recorder_exe" "$powershell_dir/powershell.exe"
run_with_box "Quelmo 启动失败" "$start_dir" "$W_INSTALLED"
expect_exit_zero
expect_box "Quelmo 启动失败" "安装文件不完整：缺少 QuelmoLauncher.ps1。请重新安装 Quelmo。"
expect_no_call KERNEL32.CreateProcessW

reset_layout "the installed copy when PowerShell cannot start"
cp "$launcher_exe" "$installed/QuelmoDesktop.exe"
echo 'Write-Output launcher' >"$installed/QuelmoLauncher.ps1"
run_with_box "Quelmo 启动失败" "$start_dir" "$W_INSTALLED"
expect_exit_zero
expect_box "Quelmo 启动失败" "无法启动 Quelmo 客户端：*"

reset_layout "from a download folder when the installed file is no program"
cp "$launcher_exe" "$downloads/quelmo-windows.exe"
echo 'not a program' >"$installed/QuelmoDesktop.exe"
run_with_box "Quelmo 启动失败" "$start_dir" "$W_DOWNLOADS\\quelmo-windows.exe"
expect_exit_zero
expect_box "Quelmo 启动失败" "无法启动已安装的 Quelmo Desktop：*"

echo "== quelmo-setup"

reset_layout "Install-Quelmo.ps1 beside the program, in a folder with spaces"
cp "$setup_exe" "$downloads/QuelmoSetup.exe"
echo 'Write-Output install' >"$downloads/Install-Quelmo.ps1"
cp "$recorder_exe" "$powershell_dir/powershell.exe"
run "$start_dir" "$W_DOWNLOADS\\QuelmoSetup.exe"
expect_exit_zero
expect_no_call user32.MessageBoxW
expect_system_dll shell32.dll
script="$W_DOWNLOADS\\Install-Quelmo.ps1"
expect_call shell32.ShellExecuteW \
  "ShellExecuteW\(00000000,[0-9a-f]+ L\"runas\",[0-9a-f]+ L\"$(lit "$W_POWERSHELL")\",[0-9a-f]+ L\"$(lit "-NoProfile -ExecutionPolicy Bypass -NoExit -File \"$script\"")\",[0-9a-f]+ L\"$(lit "$W_DOWNLOADS")\",[0-9a-f]*00000001\) ret="
# The shell gives PowerShell a console of its own: the window SW_SHOWNORMAL shows.
expect_started "$powershell_dir/powershell.exe" "$W_DOWNLOADS" yes \
  "$W_POWERSHELL" -NoProfile -ExecutionPolicy Bypass -NoExit -File "$script"

reset_layout "Install-Quelmo.ps1 missing"
cp "$setup_exe" "$downloads/QuelmoSetup.exe"
cp "$recorder_exe" "$powershell_dir/powershell.exe"
run_with_box "Quelmo 安装" "$start_dir" "$W_DOWNLOADS\\QuelmoSetup.exe"
expect_exit_zero
expect_box "Quelmo 安装" "安装包不完整：缺少 Install-Quelmo.ps1。"
expect_no_call shell32.ShellExecuteW

reset_layout "the shell cannot start PowerShell"
cp "$setup_exe" "$downloads/QuelmoSetup.exe"
echo 'Write-Output install' >"$downloads/Install-Quelmo.ps1"
run_with_box "Quelmo 安装" "$start_dir" "$W_DOWNLOADS\\QuelmoSetup.exe"
expect_exit_zero
expect_box "Quelmo 安装" \
  "无法启动安装程序。请确认管理员授权，或以管理员身份打开 PowerShell 后运行 Install-Quelmo.ps1。"

echo "== imports"
case_name=imports
# Only DLLs Windows always loads from its system directory (known DLLs): nothing
# found beside the program can stand in for one. ADVAPI32 seeds the stack
# protector's canary.
for exe in "$launcher_exe" "$setup_exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
  check "$(basename "$exe") imports $dlls" test -z \
    "$(tr ' ' '\n' <<<"$dlls" | grep -viE '^(kernel32\.dll|msvcrt\.dll|advapi32\.dll|)$')"
done

if [ "$failures" -eq 0 ]; then
  echo "launchers under wine: PASS"
  exit 0
fi
echo "launchers under wine: FAIL ($failures of $checks checks)"
exit 1
