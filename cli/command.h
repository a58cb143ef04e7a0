// How a command node is made: an options struct its flags are bound to, and a
// run function that reads the options and the positional arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "lib/context.h"
#include "lib/error.h"
#include "lib/flag/command.h"
#include "lib/flag/flag_set.h"

namespace quelmo::cli {

using CommandPtr = std::unique_ptr<lib::flag::Command>;

// How many positional arguments a command takes, and what any other number
// gets. The default takes any number, for the handler to read or ignore.
class ArgRule {
 public:
  static constexpr size_t kNoLimit = SIZE_MAX;

  ArgRule() = default;
  // None: "<command> takes no arguments, got <the first>".
  static ArgRule None();
  // From min to max, else an error with `message`.
  static ArgRule Count(size_t min, size_t max, std::string message);
  // Exactly n, else the command's help, as a help request shows it.
  static ArgRule ExactlyOrHelp(size_t n);

  lib::Error Check(std::string_view command, const std::vector<std::string>& args) const;

 private:
  enum class Refusal { kNoArguments, kMessage, kHelp };

  size_t min_ = 0;
  size_t max_ = kNoLimit;
  Refusal refusal_ = Refusal::kMessage;
  std::string message_;
};

struct CommandInfo {
  std::string name{};
  std::string usage{};  // empty: the help shows the bare name
  std::string short_help{};
  std::string long_help{};
  bool flags_after_args = false;  // flags may follow positional arguments
  ArgRule args{};                 // checked after flags that follow arguments are parsed
};

template <class O>
using RunFunc = lib::Error (*)(Env&, const lib::Context&, const O&,
                               const std::vector<std::string>&);

// A command node with the usual parts and a handler of its own. The handler
// sees the positional arguments once the flags after them are parsed
// (flags_after_args) and only when they pass the command's argument rule.
CommandPtr NewCommand(CommandInfo info, std::shared_ptr<lib::flag::FlagSet> flags,
                      lib::flag::Handler exec);

// A command node whose handler reads `opts`, the options its flag set is bound
// to. Before `run` sees them, an `O::socket` holds the daemon address to use
// (SocketPath), and an `O::flags` points at the flag set, for asking which
// flags were given.
template <class O>
CommandPtr NewCommand(Env& e, CommandInfo info, std::shared_ptr<lib::flag::FlagSet> fs,
                      std::shared_ptr<O> opts, RunFunc<O> run) {
  lib::flag::FlagSet* flags = fs.get();
  auto exec = [&e, flags, opts, run](const lib::Context& ctx,
                                     const std::vector<std::string>& args) {
    if constexpr (requires { opts->socket = std::string(); }) {
      opts->socket = e.SocketPath(*flags, opts->socket);
    }
    if constexpr (requires { opts->flags = flags; }) opts->flags = flags;
    return run(e, ctx, *opts, args);
  };
  return NewCommand(std::move(info), std::move(fs), std::move(exec));
}

}  // namespace quelmo::cli
