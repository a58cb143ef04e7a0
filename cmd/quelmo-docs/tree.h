// The command tree as the documentation generators read it: every node in
// tree order with its path, texts, subcommands and flags.
#pragma once

#include <string>
#include <vector>

#include "lib/flag/command.h"

namespace quelmo::docs {

struct FlagDoc {
  std::string name;
  bool takes_value = false;  // false for booleans, which are given bare
  std::string value_name;    // what help calls the value
  std::string def_value;
  std::string help;                // without back-quotes
  std::vector<std::string> words;  // the fixed words the value is one of, if any
};

struct SubcommandDoc {
  std::string name;
  std::string help;
};

struct CommandDoc {
  std::vector<std::string> path;  // empty for the root
  std::string usage;              // the usage line, or the command path when it has none
  std::string short_help;
  std::string long_help;
  std::vector<SubcommandDoc> subcommands;  // in help order
  std::vector<FlagDoc> flags;              // in name order

  // The path's words joined by blanks: "" for the root, "file cp".
  std::string Path() const;
};

// Every node of the tree, parents before their children.
std::vector<CommandDoc> Describe(const lib::flag::Command& root);

}  // namespace quelmo::docs
