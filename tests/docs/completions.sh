#!/usr/bin/env bash
# The shell completions made from the command tree, tried in the shells
# themselves: bash loads its file and the completion function answers the
# words the shell hands it; fish answers `complete -C`; zsh completes in a
# pseudo-terminal; shellcheck, zsh -n and fish -n accept their files; the
# PowerShell file passes a syntax check (no Debian package has a PowerShell
# parser). The words
# expected come from the program's own help, so nothing it lacks is offered.
# Usage: completions.sh <quelmo> <directory of the generated files>
set -euo pipefail
quelmo=$1
docs=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL completions: $*"; exit 1; }
for f in quelmo.bash _quelmo quelmo.fish quelmo.ps1; do
  [ -s "$docs/$f" ] || fail "$docs/$f was not generated"
done
# The bash file passes shellcheck at every level (it reads no zsh or fish).
command -v shellcheck >/dev/null || fail "shellcheck missing (scripts/setup.sh installs it)"
report=$(shellcheck --shell=bash "$docs/quelmo.bash" 2>&1) || fail "shellcheck quelmo.bash: $report"

# What help lists: the subcommands (SUBCOMMANDS) and flags (FLAGS) of a command.
help_subcommands() {
  "$quelmo" "$@" --help 2>&1 | sed -n '/^SUBCOMMANDS$/,/^$/s/^  \([^ ]*\) .*/\1/p' | sort | tr '\n' ' '
}
help_flags() {
  "$quelmo" "$@" --help 2>&1 | sed -n '/^FLAGS$/,/^$/s/^  -\([a-z0-9-]*\)[= ].*/--\1/p' | sort | tr '\n' ' '
}
root_commands=$(help_subcommands)
file_commands=$(help_subcommands file)
status_flags=$(help_flags status)
[ "$(echo "$root_commands" | wc -w)" = 25 ] || fail "help lists $root_commands"
case " $file_commands " in *" cp "*) ;; *) fail "file help lists $file_commands" ;; esac
case " $status_flags " in *" --json "*) ;; *) fail "status help lists $status_flags" ;; esac

# bash: the words as bash splits them ("--tun=" is "--tun" "="), the cursor in the last.
bash_complete() {
  bash --norc --noprofile -c '
    source "$1" || exit 1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _quelmo
    printf "%s\n" "${COMPREPLY[@]}"' _ "$docs/quelmo.bash" "$@" | sed '/^$/d' | sort | tr '\n' ' '
}
[ "$(bash --norc --noprofile -c 'source "$1"; complete -p quelmo' _ "$docs/quelmo.bash")" = \
  "complete -o default -F _quelmo quelmo" ] || fail "bash: quelmo is not completed by _quelmo"
bash_cases=(
  "status |quelmo st"
  "$file_commands|quelmo file "
  "$status_flags|quelmo status --"
  "-json |quelmo status -j"
  "auto tun userspace |quelmo up --tun ="
  "userspace |quelmo up --tun = u"
  "userspace |quelmo up --tun u"
  "false true |quelmo up --json ="
  "file |quelmo --socket 127.0.0.1:1 fi"
  "cancel cp |quelmo --socket = 127.0.0.1:1 FILE c"
  "--name |quelmo file cp --n"
  "|quelmo ping laptop st"
)
for case in "${bash_cases[@]}"; do
  want=${case%%|*}
  read -r -a words <<<"${case#*|}"
  [[ ${case#*|} == *" " ]] && words+=("")
  got=$(bash_complete "${words[@]}")
  [ "$got" = "$want" ] || fail "bash: '${case#*|}' gave '$got', want '$want'"
done

zsh -n "$docs/_quelmo" || fail "zsh -n rejects _quelmo"
fish --no-execute "$docs/quelmo.fish" || fail "fish -n rejects quelmo.fish"

fish_cases=(
  "status |quelmo st"
  "$file_commands|quelmo file "
  "$status_flags|quelmo status --"
  "--tun=auto --tun=tun --tun=userspace |quelmo up --tun="
  "file |quelmo --socket 127.0.0.1:1 fi"
  "cancel cp |quelmo FILE c"
)
for case in "${fish_cases[@]}"; do
  want=${case%%|*}
  got=$(fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$docs/quelmo.fish" "${case#*|}" |
    cut -f1 | sort | tr '\n' ' ')
  [ "$got" = "$want" ] || fail "fish: '${case#*|}' gave '$got', want '$want'"
done

# zsh: a completion in an interactive shell; the listing must show every word.
zsh_cases=(
  "$file_commands|quelmo file "
  "$status_flags|quelmo status --"
)
for case in "${zsh_cases[@]}"; do
  shown=$(zsh -f "$here/zsh_complete.zsh" "$docs" "${case#*|}" ${case%%|*}) ||
    fail "zsh: '${case#*|}' did not list ${case%%|*}: $shown"
done

python3 "$here/ps_syntax.py" "$docs/quelmo.ps1" || fail "PowerShell syntax check"
for c in $root_commands; do
  grep -q "^                '$c' = '" "$docs/quelmo.ps1" || fail "PowerShell: no command $c"
done
echo "PASS completions"
