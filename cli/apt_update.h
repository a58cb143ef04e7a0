// Upgrading the APT-installed package: which programs run, and running them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.h"

namespace quelmo::cli {

using CommandLine = std::vector<std::string>;
using LookPathFunc = std::function<lib::Result<std::string>(std::string_view)>;

// The two command lines of an upgrade (refresh the lists, upgrade only the
// quelmo package), under sudo unless the effective user is root.
lib::Result<std::vector<CommandLine>> AptUpdateCommands(std::string_view platform, int euid,
                                                        const LookPathFunc& look_path);

}  // namespace quelmo::cli
