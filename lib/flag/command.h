// A tree of commands, each with its own flag set: the arguments select a node
// level by level (names compared without regard to letter case), and that
// node's handler runs with what its flag set left over.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/context.h"
#include "lib/error.h"
#include "lib/flag/flag_set.h"

namespace quelmo::lib::flag {

using Handler = std::function<Error(const Context&, const std::vector<std::string>&)>;

struct Command {
  std::string name;
  std::string short_usage;  // empty: the help shows the bare name
  std::string short_help;
  std::string long_help;
  // Null: the parser supplies an empty set that ends the process on a flag
  // problem, writing to the parent's output.
  std::shared_ptr<FlagSet> flags;
  std::vector<std::unique_ptr<Command>> subcommands;
  Handler exec;
};

// The selected node and the arguments its flag set left over.
struct Selection {
  Command* node = nullptr;
  std::vector<std::string> args;
};

// Selects a node. Parse errors have already been written with the node's help
// to its flag set's output; a help request returns an error that Is ErrHelp.
Result<Selection> Parse(Command& root, const std::vector<std::string>& args);

// Runs the selected node's handler. When it asks for help, the node's help is
// written to its flag set's output (unless it already was) and the ErrHelp
// error is returned for the caller to treat as success.
Error Run(const Context& ctx, const Selection& selection);

// The help text of a node: description, usage, long help, subcommands and
// flags, ending in one line break.
std::string Help(const Command& command);

}  // namespace quelmo::lib::flag
