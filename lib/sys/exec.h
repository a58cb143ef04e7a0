// Programs found on the search path and run with an argument list, never
// through a shell, so no argument can change what runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.h"

namespace quelmo::lib::sys {

// The full path of the program `name` on the search path (PATH, and on
// Windows the extensions of PATHEXT), or
// `exec: "<name>": executable file not found in $PATH`.
Result<std::string> LookPath(std::string_view name);

// The effective user id; on platforms without one, a non-zero value.
int EffectiveUserID();

// Runs argv (argv[0] a path) with this process's standard input, output and
// error, and waits for it. A non-zero exit is "exit status N".
Error RunAttached(const std::vector<std::string>& argv);

// Runs argv with its standard output captured (at most `limit` bytes kept),
// its input and error the null device, and waits for it.
Result<std::string> RunOutput(const std::vector<std::string>& argv, size_t limit);

}  // namespace quelmo::lib::sys
