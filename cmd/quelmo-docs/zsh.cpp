/*
 * Builds the zsh completion script from a #compdef line, the shared ShTables functions and the
 * fixed driver. The driver walks words from index 2 up to CURRENT, since words[1] is the command
 * name. For a "--flag=" word it uses compset to strip that prefix before offering the flag's fixed
 * words, or true and false for a bool flag. A value flag without fixed words, and a place where no
 * flag or subcommand fits, fall to _files; flags and subcommands are offered through _describe
 * with their help.
 */
#include "cmd/quelmo-docs/generators.h"
#include "cmd/quelmo-docs/sh_tables.h"

namespace quelmo::docs {

namespace {

// The same walk as the bash completion's; zsh keeps "--flag=value" in one
// word. (`path` is zsh's own array of PATH, hence `at`.)
constexpr char kDriver[] = R"(
_quelmo_complete() {
  local at= descend=1 pending= word name dashes i
  local -a choices offered
  for ((i = 2; i < CURRENT; i++)); do
    word=${words[i]}
    if [[ -n $pending ]]; then
      pending=
      continue
    fi
    case $word in
      (--) ;;
      (-?*)
        [[ $word == *=* ]] && continue
        name=${word#-}
        _quelmo_kind "$at" "${name#-}"
        [[ $REPLY == value ]] && pending=${name#-}
        ;;
      (*)
        if (( descend )); then
          _quelmo_commands "$at"
          if (( ${_quelmo_names[(Ie)${word:l}]} )); then
            at=${at:+$at }${word:l}
            continue
          fi
        fi
        descend=0
        ;;
    esac
  done
  if [[ -z $pending && $PREFIX == -*=* ]]; then
    name=${${PREFIX%%=*}#-}
    pending=${name#-}
    compset -P '*='
    _quelmo_words "$at" "$pending"
    offered=("${_quelmo_names[@]}")
    _quelmo_kind "$at" "$pending"
    (( $#offered == 0 )) && [[ $REPLY == bool ]] && offered=(true false)
  elif [[ -n $pending ]]; then
    _quelmo_words "$at" "$pending"
    offered=("${_quelmo_names[@]}")
  fi
  if [[ -n $pending ]]; then
    if (( $#offered )); then
      compadd -a offered
    else
      _files
    fi
    return
  fi
  if [[ $PREFIX == -* ]]; then
    _quelmo_flags "$at"
    dashes=--
    [[ $PREFIX == -[^-]* ]] && dashes=-
    for ((i = 1; i <= $#_quelmo_names; i++)); do
      choices+=("$dashes${_quelmo_names[i]}:${_quelmo_helps[i]}")
    done
    _describe -t flags flag choices
    return
  fi
  if (( descend )); then
    _quelmo_commands "$at"
    for ((i = 1; i <= $#_quelmo_names; i++)); do
      choices+=("${_quelmo_names[i]}:${_quelmo_helps[i]}")
    done
    if (( $#choices )); then
      _describe -t commands command choices
      return
    fi
  fi
  _files
}

# Autoloaded from fpath the file is the body of _quelmo; sourced, it registers.
if [[ ${funcstack[1]} == _quelmo ]]; then
  _quelmo_complete "$@"
else
  compdef _quelmo_complete quelmo
fi
)";

}  // namespace

// #compdef must be the file's first line for zsh's completion system to pick the file up from
// fpath.
std::string ZshCompletion(const std::vector<CommandDoc>& tree) {
  return "#compdef quelmo\n# zsh completion for quelmo, made from its command tree when it was "
         "built.\n\n" +
         ShTables(tree) + kDriver;
}

}  // namespace quelmo::docs
