/*
 * Produces the bash completion script as plain text: a header comment, the lookup functions
 * ShTables writes from the tree, then the fixed driver _quelmo. The driver walks the words before
 * the cursor with _quelmo_commands and _quelmo_kind to find the command path. It then offers one
 * of three things: a value flag's fixed words (true and false for a bool given with "="), flag
 * names with one or two dashes as typed, or subcommand names. It is registered with "complete -o
 * default", so whenever it leaves COMPREPLY empty, bash falls back to file name completion.
 */
#include "cmd/quelmo-docs/generators.h"
#include "cmd/quelmo-docs/sh_tables.h"

namespace quelmo::docs {

namespace {

// Walks the words before the cursor the way the program parses them: flags
// (and the values of those that take one) at each level, then a subcommand
// name in any letter case; the first other word ends the descent.
constexpr char kDriver[] = R"(
_quelmo() {
  local cur=${COMP_WORDS[COMP_CWORD]} end=$COMP_CWORD at='' descend=1 pending='' flag='' eq=''
  local word name i=1
  local -a offered
  COMPREPLY=()
  # Bash splits "--flag=value" into the flag, "=" and the value.
  if [ "$cur" = = ]; then
    flag=${COMP_WORDS[COMP_CWORD - 1]} eq=1 cur='' end=$((COMP_CWORD - 1))
  elif [ "$COMP_CWORD" -ge 3 ] && [ "${COMP_WORDS[COMP_CWORD - 1]}" = = ]; then
    flag=${COMP_WORDS[COMP_CWORD - 2]} eq=1 end=$((COMP_CWORD - 2))
  fi
  while [ "$i" -lt "$end" ]; do
    word=${COMP_WORDS[i]}
    i=$((i + 1))
    if [ -n "$pending" ]; then
      pending=
      continue
    fi
    case $word in
      --) ;;
      -?*)
        if [ "${COMP_WORDS[i]}" = = ]; then
          i=$((i + 2))
          continue
        fi
        name=${word#-}
        _quelmo_kind "$at" "${name#-}"
        [ "$REPLY" = value ] && pending=$word
        ;;
      *)
        if [ "$descend" = 1 ]; then
          _quelmo_commands "$at"
          for name in "${_quelmo_names[@]}"; do
            if [ "$name" = "${word,,}" ]; then
              at=${at:+$at }$name
              continue 2
            fi
          done
        fi
        descend=0
        ;;
    esac
  done
  [ -n "$pending" ] && flag=$pending
  if [ -n "$flag" ]; then
    name=${flag#-}
    name=${name#-}
    _quelmo_words "$at" "$name"
    offered=("${_quelmo_names[@]}")
    if [ ${#offered[@]} -eq 0 ] && [ -n "$eq" ]; then
      _quelmo_kind "$at" "$name"
      [ "$REPLY" = bool ] && offered=(true false)
    fi
    # Nothing offered: the shell's own file name completion.
    mapfile -t COMPREPLY < <(compgen -W "${offered[*]}" -- "$cur")
    return
  fi
  case $cur in
    -*)
      _quelmo_flags "$at"
      local dashes=--
      case $cur in
        - | --*) ;;
        *) dashes=- ;;
      esac
      offered=("${_quelmo_names[@]/#/$dashes}")
      mapfile -t COMPREPLY < <(compgen -W "${offered[*]}" -- "$cur")
      ;;
    *)
      if [ "$descend" = 1 ]; then
        _quelmo_commands "$at"
        mapfile -t COMPREPLY < <(compgen -W "${_quelmo_names[*]}" -- "$cur")
      fi
      ;;
  esac
}
complete -o default -F _quelmo quelmo
)";

}  // namespace

// Only ShTables reads the tree; the driver text is the same for every tree and finds its data at
// completion time through the functions placed before it.
std::string BashCompletion(const std::vector<CommandDoc>& tree) {
  return "# bash completion for quelmo, made from its command tree when it was built.\n\n" +
         ShTables(tree) + kDriver;
}

}  // namespace quelmo::docs
