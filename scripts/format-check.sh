#!/usr/bin/env bash
# Lists the C++ files that clang-format (with the repository's .clang-format) would
# change, and fails when there is any. Without arguments it checks every C++ file of
# the checkout.
#
#   format-check.sh [file...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }

if [ $# -gt 0 ]; then
  files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./out -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
[ ${#files[@]} -gt 0 ] || exit 0

# A file clang-format cannot read counts as changed, so nothing passes unchecked.
changed=$(printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" bash -c '
  for f; do
    clang-format --style=file "$f" 2>/dev/null | cmp -s - "$f" || echo "$f"
  done' _ | sort)

if [ -n "$changed" ]; then
  echo "clang-format would change these files (run clang-format -i on them):"
  echo "$changed" | sed 's/^/  /'
  exit 1
fi
