// How a command node is made: an options struct its flags are bound to, and a
// run function that reads the options and the positional arguments.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "lib/context.h"
#include "lib/error.h"
#include "lib/flag/command.h"
#include "lib/flag/flag_set.h"

namespace quelmo::cli {

using CommandPtr = std::unique_ptr<lib::flag::Command>;

struct commandInfo {
  std::string name{};
  std::string usage{};  // empty: the help shows the bare name
  std::string shortHelp{};
  std::string longHelp{};
  bool flagsAfterArgs = false;  // flags may follow positional arguments
};

template <class O>
using runFunc = lib::Error (*)(env&, const lib::Context&, const O&,
                               const std::vector<std::string>&);

// A command node with the usual parts and a handler of its own.
CommandPtr newCommand(commandInfo info, std::shared_ptr<lib::flag::FlagSet> flags,
                      lib::flag::Handler exec);

// A command node whose handler reads `opts`, the options its flag set is bound
// to. Before `run` sees them, the flags after positional arguments are parsed
// (flagsAfterArgs), an `O::socket` holds the daemon address to use (socketPath),
// and an `O::flags` points at the flag set, for asking which flags were given.
template <class O>
CommandPtr newCommand(env& e, commandInfo info, std::shared_ptr<lib::flag::FlagSet> fs,
                      std::shared_ptr<O> opts, runFunc<O> run) {
  const bool reparse = info.flagsAfterArgs;
  lib::flag::FlagSet* flags = fs.get();
  auto exec = [&e, flags, opts, run, reparse](const lib::Context& ctx,
                                              const std::vector<std::string>& args) {
    std::vector<std::string> positional = args;
    if (reparse) {
      auto [rest, err] = flags->Reparse(args);
      if (err) return err;
      positional = std::move(rest);
    }
    if constexpr (requires { opts->socket = std::string(); }) {
      opts->socket = e.socketPath(*flags, opts->socket);
    }
    if constexpr (requires { opts->flags = flags; }) opts->flags = flags;
    return run(e, ctx, *opts, positional);
  };
  return newCommand(std::move(info), std::move(fs), std::move(exec));
}

}  // namespace quelmo::cli
