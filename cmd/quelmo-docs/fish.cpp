/*
 * Builds the fish completion script. Two generated functions map a quoted command path to its
 * subcommand names or to its flags that take a value. The fixed __quelmo_state uses them to walk
 * the command line, and __quelmo_at and __quelmo_may_descend compare its result with a path. Each
 * subcommand and flag then gets one "complete" line whose condition calls one of those two with
 * that line's own path.
 */
#include "cmd/quelmo-docs/generators.h"

namespace quelmo::docs {

namespace {

// `s` in fish's single quotes, where only the backslash and the quote escape.
std::string FishQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    // For example a\b becomes 'a\\b' and it's becomes 'it\'s'.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Words(const std::vector<std::string>& words) {
  std::string out;
  // Each word is quoted and joined with blanks, so {"a", "b c"} gives 'a' 'b c'; an empty list
  // gives an empty string.
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + FishQuote(w);
  return out;
}

// The words before the cursor walked the way the program parses them (see the
// bash completion): prints the command path reached, then 1 while a
// subcommand name may still follow, else 0.
constexpr char kState[] = R"(
function __quelmo_state
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l at ''
    set -l descend 1
    set -l pending 0
    for word in $tokens
        if test $pending = 1
            set pending 0
            continue
        end
        switch $word
            case --
            case '-?*'
                if not string match -q -- '*=*' $word
                    set -l name (string replace -r -- '^--?' '' $word)
                    contains -- $name (__quelmo_value_flags $at); and set pending 1
                end
            case '*'
                if test $descend = 1
                    set -l lower (string lower -- $word)
                    if contains -- $lower (__quelmo_subcommands $at)
                        set at (string trim -- "$at $lower")
                        continue
                    end
                end
                set descend 0
        end
    end
    printf '%s\n' $at $descend
end

# True at the command path given.
function __quelmo_at
    set -l state (__quelmo_state)
    test "$state[1]" = "$argv[1]"
end

# True at the command path given while a subcommand name may follow.
function __quelmo_may_descend
    set -l state (__quelmo_state)
    test "$state[1]" = "$argv[1]" -a "$state[2]" = 1
end

)";

}  // namespace

std::string FishCompletion(const std::vector<CommandDoc>& tree) {
  std::string subcommands, value_flags, lines;
  for (const CommandDoc& c : tree) {
    // The quoted path serves both as the switch case label and as the argument inside each
    // condition, e.g. 'file cp', or '' for the root.
    const std::string at = FishQuote(c.Path());
    std::vector<std::string> subs, values;
    for (const SubcommandDoc& s : c.subcommands) {
      subs.push_back(s.name);
      // The whole condition is quoted a second time, so fish gets it as one string and the path
      // inside stays one argument; -f keeps file names out of these suggestions.
      lines += "complete -c quelmo -f -n " + FishQuote("__quelmo_may_descend " + at) + " -a " +
               FishQuote(s.name) + " -d " + FishQuote(s.help) + "\n";
    }
    for (const FlagDoc& f : c.flags) {
      std::string line =
          "complete -c quelmo -n " + FishQuote("__quelmo_at " + at) + " -l " + FishQuote(f.name);
      if (f.takes_value) {
        values.push_back(f.name);
        // -x offers only the fixed words and no files; a value flag without words gets -r, which
        // requires a value but lets fish complete file names.
        line += f.words.empty() ? " -r" : " -x -a " + FishQuote(Words(f.words));
      }
      lines += line + " -d " + FishQuote(f.help) + "\n";
    }
    // Paths without subcommands or value flags get no branch, so the switch prints nothing and the
    // contains tests in __quelmo_state find no match.
    if (!subs.empty())
      subcommands += "        case " + at + "\n            printf '%s\\n' " + Words(subs) + "\n";
    if (!values.empty())
      value_flags += "        case " + at + "\n            printf '%s\\n' " + Words(values) + "\n";
  }
  return "# fish completion for quelmo, made from its command tree when it was built.\n\n"
         "# The subcommands of a command path.\n"
         "function __quelmo_subcommands\n    switch $argv[1]\n" +
         subcommands +
         "    end\nend\n\n"
         "# The flags of a command path that take a value.\n"
         "function __quelmo_value_flags\n    switch $argv[1]\n" +
         value_flags + "    end\nend\n" + kState + lines;
}

}  // namespace quelmo::docs
