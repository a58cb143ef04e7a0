// The `file` group's --socket: its subcommands have no socket flag of their
// own and reach the daemon through the group's.
#pragma once

#include <string>

#include "cli/cli.h"
#include "lib/flag/flag_set.h"

namespace quelmo::cli {

struct FileGroup {
  std::string socket;
  const lib::flag::FlagSet* flags = nullptr;

  // The daemon address a subcommand uses.
  std::string Address(const Env& e) const { return e.SocketPath(*flags, socket); }
};

}  // namespace quelmo::cli
