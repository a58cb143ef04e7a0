// Programs found on the search path and run with an argument list, never
// through a shell, so no argument can change what runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/context.h"
#include "lib/error.h"

namespace quelmo::lib::sys {

// The full path of the program `name` on the search path (PATH, and on
// Windows the extensions of PATHEXT), or
// `exec: "<name>": executable file not found in $PATH`. Only absolute
// entries of PATH are searched: an empty or relative one would run whatever
// lies in the working directory.
Result<std::string> LookPath(std::string_view name);

// The effective user id; on platforms without one, a non-zero value.
int EffectiveUserID();

// Runs argv (argv[0] a path) with this process's standard input, output and
// error, and waits for it. A non-zero exit is "exit status N".
Error RunAttached(const std::vector<std::string>& argv);

// Runs argv with its standard output captured (at most `limit` bytes kept),
// its input and error the null device, and waits for it.
Result<std::string> RunOutput(const std::vector<std::string>& argv, size_t limit);

// Runs `program` with `args` (argv[0] is the program itself) and waits for it
// to end. On POSIX a program without a "/" is looked up as LookPath does; on
// Windows it must be a full path. The child's standard streams are the null device. When
// the context ends first, the child is killed and the context's error returned.
// Failing to start ("starting <program>: …") and a non-zero exit status
// ("<program>: exit status N") are errors.
Error RunProgram(const Context& ctx, const std::string& program,
                 const std::vector<std::string>& args);

}  // namespace quelmo::lib::sys
