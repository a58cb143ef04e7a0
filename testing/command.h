// Runs one quelmo command in this process, as the program would, and keeps
// what it did.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/context.h"

namespace quelmo::testing {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// `args` without the program name; `input` is the standard input.
Outcome RunCommand(const std::vector<std::string>& args, std::string_view input = "",
                   const lib::Context& ctx = lib::Context::Background());

}  // namespace quelmo::testing
