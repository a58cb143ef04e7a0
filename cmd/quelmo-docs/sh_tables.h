// The tree as shell functions that bash and zsh completion both read: a
// command path's subcommands and flags, a flag's kind and its fixed words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cmd/quelmo-docs/tree.h"

namespace quelmo::docs {

// `s` in single quotes, as sh reads it back unchanged.
std::string ShQuote(std::string_view s);

// Defines _quelmo_commands and _quelmo_flags (setting _quelmo_names and
// _quelmo_helps for a path), _quelmo_kind (REPLY: "value", "bool" or empty
// for a path and flag name) and _quelmo_words (_quelmo_names: a flag's fixed
// words).
std::string ShTables(const std::vector<CommandDoc>& tree);

}  // namespace quelmo::docs
