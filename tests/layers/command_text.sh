#!/usr/bin/env bash
# The command layer lays out text for people only through lib::Textf, which
# escapes every argument that came from outside: a Sprintf there, or a call
# that escapes one value by hand, is a site that can forget.
#
#   command_text.sh <source root>
set -uo pipefail
root=$1
hits=$(grep -nHE 'lib::Sprintf\(|lib::EscapeControls\(|std::format\(|snprintf\(' \
  $(find "$root/cli" -name '*.cpp' ! -name '*_test.cpp' -o -name '*.h' ! -name '*test*.h' | sort))
if [ -n "$hits" ]; then
  echo "FAIL: text formatted outside lib::Textf in cli/:"
  echo "$hits"
  exit 1
fi
echo "cli/ formats text through lib::Textf only"
