#!/usr/bin/env bash
# The manual page made from the command tree: mandoc's checker and groff
# pass it without a warning, `man -l` shows it, every command of help has its section with every
# flag help lists, the closing sections are there, and the gzipped copy the
# package installs is the same page.
# Usage: man.sh <quelmo> <directory of the generated files>
set -euo pipefail
quelmo=$1
page=$2/quelmo.1
fail() { echo "FAIL man: $*"; exit 1; }
[ -s "$page" ] || fail "$page was not generated"
zcat "$2/quelmo.1.gz" | cmp -s - "$page" || fail "quelmo.1.gz is not quelmo.1"

# mandoc's checker, as distributions run it: nothing above style level (a dated
# title line, no paragraph macro that a heading makes redundant). Its style notes
# are about the source's line lengths.
command -v mandoc >/dev/null || fail "mandoc missing (scripts/setup.sh installs it)"
lint=$(mandoc -Tlint -W warning "$page" 2>&1) || true
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"

# The terminal device, which man uses, has a glyph for every character the page
# holds. PostScript fonts have none for the Chinese help texts, so there a missing
# glyph of a \[u...] character is the only warning allowed.
warnings=$(groff -ww -man -z -Tutf8 "$page" 2>&1) || fail "groff -Tutf8 failed: $warnings"
[ -z "$warnings" ] || fail "groff -Tutf8 warns: $warnings"
warnings=$(groff -ww -man -z "$page" 2>&1 | grep -v "warning: can't find special character 'u[0-9A-F]*'$" || true)
[ -z "$warnings" ] || fail "groff warns: $warnings"

shown=$(LC_ALL=C.UTF-8 MANWIDTH=100 MAN_KEEP_FORMATTING= man -l "$page" 2>"$page.err" | col -b) ||
  fail "man -l failed: $(cat "$page.err")"
[ ! -s "$page.err" ] || fail "man -l wrote: $(cat "$page.err")"
for heading in NAME SYNOPSIS DESCRIPTION COMMANDS "EXIT STATUS" FILES ENVIRONMENT; do
  grep -qx "$heading" <<<"$shown" || fail "no $heading section"
done
grep -q "^ *quelmo - Control this machine's Quelmo node$" <<<"$shown" || fail "NAME line"
grep -q '~/.quelmo/session.json' <<<"$shown" || fail "FILES does not name the session file"
grep -q '查看套餐额度、设备名额与升级方法。' <<<"$shown" || fail "the Chinese help texts do not show"

# Each command's section: its heading, then its flags before the next heading.
help_subcommands() {
  "$quelmo" "$@" --help 2>&1 | sed -n '/^SUBCOMMANDS$/,/^$/s/^  \([^ ]*\) .*/\1/p'
}
help_flags() {
  "$quelmo" "$@" --help 2>&1 | sed -n '/^FLAGS$/,/^$/s/^  -\([a-z0-9-]*\)[= ].*/--\1/p'
}
commands=$(help_subcommands)
for sub in $(help_subcommands file); do commands+=$'\n'"file $sub"; done
[ "$(wc -l <<<"$commands")" -ge 37 ] || fail "help lists only: $commands"
while read -r command; do
  section=$(awk -v h="   quelmo $command" '$0 == h {on = 1; next} /^   quelmo / {on = 0} on' <<<"$shown")
  [ -n "$section" ] || fail "no section for quelmo $command"
  for flag in $(help_flags $command); do
    grep -q "^ *$flag\( \|$\)" <<<"$section" || fail "quelmo $command: $flag is not described"
  done
done <<<"$commands"
echo "PASS man"
