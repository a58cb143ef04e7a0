// Runs one quelmo command in this process, as the program would, and keeps
// what it did. Inline, so that only the tests that run commands link the
// command layer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "lib/context.h"
#include "lib/io.h"

namespace quelmo::testing {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// `args` without the program name; `input` is the standard input. `prepare`,
// when given, changes the command's env before the run (a stand-in resolver).
inline Outcome RunCommand(const std::vector<std::string>& args, std::string_view input = "",
                          const lib::Context& ctx = lib::Context::Background(),
                          const std::function<void(cli::Env&)>& prepare = nullptr) {
  lib::StringReader in{std::string(input)};
  lib::StringWriter out;
  lib::StringWriter err;
  cli::Env e(in, out, err);
  if (prepare) prepare(e);
  int status = cli::RunWithEnv(ctx, e, args);
  return {status, out.str(), err.str()};
}

}  // namespace quelmo::testing
