#!/usr/bin/env bash
# Makes a wine prefix from the template in milliseconds: every file a hard link
# to the template's, but the registry files, which wine rewrites in place, are
# copies. What a run changes (new files, its profile, a replaced program, after
# unlinking it) stays in its prefix.
#
#   linked_prefix.sh <template> <new prefix>
set -euo pipefail
template=$1
prefix=$2
cp -al "$template" "$prefix"
for f in "$template"/*.reg; do cp --remove-destination "$f" "$prefix/"; done
