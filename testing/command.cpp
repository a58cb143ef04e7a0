/*
 * Runs one CLI invocation in-process, feeding `input` as stdin and capturing stdout and stderr as
 * strings, and returns them with the exit status.
 */
#include "testing/command.h"

#include "cli/cli.h"
#include "lib/io.h"

namespace quelmo::testing {

Outcome RunCommand(const std::vector<std::string>& args, std::string_view input,
                   const lib::Context& ctx) {
  lib::StringReader in{std::string(input)};
  lib::StringWriter out;
  lib::StringWriter err;
  int status = cli::RunWithStdin(ctx, args, in, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace quelmo::testing
