// Runs one command line of the program in-process, with string streams.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"
#include "lib/context.h"
#include "lib/io.h"

namespace quelmo::testing {

struct Outcome {
  int code = 0;
  std::string out;
  std::string err;
};

inline Outcome RunCommand(const std::vector<std::string>& args, std::string stdin_text = "") {
  lib::StringReader in(std::move(stdin_text));
  lib::StringWriter out, err;
  int code = cli::RunWithStdin(lib::Context::Background(), args, in, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace quelmo::testing
