/*
 * Generates four bash and zsh functions, each a case statement filled from the tree. A node with
 * subcommands adds a branch to _quelmo_commands and a node with flags adds one to _quelmo_flags.
 * Each flag's "path:name" key joins either the value or the bool alternation of _quelmo_kind, and
 * a flag with fixed words gets a branch in _quelmo_words. Every function ends with a catch-all
 * branch.
 */
#include "cmd/quelmo-docs/sh_tables.h"

namespace quelmo::docs {

namespace {

std::string List(const std::vector<std::string>& words) {
  std::string out = "(";
  // out already holds "(", so a blank goes before every word but the first: {"a", "b"} gives ('a'
  // 'b').
  for (const std::string& w : words) out += (out.size() > 1 ? " " : "") + ShQuote(w);
  return out + ")";
}

// One case branch setting _quelmo_names and _quelmo_helps.
std::string Branch(const std::string& key, const std::vector<std::string>& names,
                   const std::vector<std::string>& helps) {
  return "    " + ShQuote(key) + ")\n      _quelmo_names=" + List(names) +
         "\n      _quelmo_helps=" + List(helps) + "\n      ;;\n";
}

// The case key of a flag: the command path, a colon, the flag's name.
std::string FlagKey(const CommandDoc& c, const FlagDoc& f) { return c.Path() + ":" + f.name; }

std::string Alternatives(const std::vector<std::string>& keys) {
  std::string out;
  // The keys become one case pattern: {"a:x", "b:y"} gives 'a:x'|'b:y'.
  for (const std::string& k : keys) out += (out.empty() ? "" : "|") + ShQuote(k);
  return out;
}

}  // namespace

std::string ShQuote(std::string_view s) {
  std::string out = "'";
  // Each quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ShTables(const std::vector<CommandDoc>& tree) {
  std::string commands, flags, words;
  std::vector<std::string> value_keys, bool_keys;
  for (const CommandDoc& c : tree) {
    if (!c.subcommands.empty()) {
      std::vector<std::string> names, helps;
      for (const SubcommandDoc& s : c.subcommands) {
        names.push_back(s.name);
        helps.push_back(s.help);
      }
      commands += Branch(c.Path(), names, helps);
    }
    if (!c.flags.empty()) {
      std::vector<std::string> names, helps;
      for (const FlagDoc& f : c.flags) {
        names.push_back(f.name);
        helps.push_back(f.help);
        (f.takes_value ? value_keys : bool_keys).push_back(FlagKey(c, f));
        if (!f.words.empty()) {
          words += "    " + ShQuote(FlagKey(c, f)) + ") _quelmo_names=" + List(f.words) + " ;;\n";
        }
      }
      flags += Branch(c.Path(), names, helps);
    }
  }
  // The catch-all empties both arrays, so an unknown path never leaves names from an earlier call.
  const std::string none = "    *)\n      _quelmo_names=()\n      _quelmo_helps=()\n      ;;\n";
  return "# The subcommands of a command path, and their short help.\n"
         "_quelmo_commands() {\n  case $1 in\n" +
         commands + none +
         "  esac\n}\n\n"
         "# The flags of a command path, and their help.\n"
         "_quelmo_flags() {\n  case $1 in\n" +
         flags + none +
         "  esac\n}\n\n"
         "# Whether a flag of a command path takes a \"value\" or is a \"bool\".\n"
         "_quelmo_kind() {\n  case \"$1:$2\" in\n    " +
         Alternatives(value_keys) + ") REPLY=value ;;\n    " + Alternatives(bool_keys) +
         ") REPLY=bool ;;\n    *) REPLY= ;;\n  esac\n}\n\n"
         "# The fixed words a flag's value is one of.\n"
         "_quelmo_words() {\n  case \"$1:$2\" in\n" +
         words + "    *) _quelmo_names=() ;;\n  esac\n}\n";
}

}  // namespace quelmo::docs
