// Starting other programs with an argument list, never through a shell, so no
// argument can change what runs.
#pragma once

#include <string>
#include <vector>

#include "lib/context.h"
#include "lib/error.h"

namespace quelmo::lib::sys {

// Runs `program` with `args` (argv[0] is the program itself) and waits for it
// to end. On POSIX a program without a "/" is looked up in PATH; on Windows it
// must be a full path. The child's standard streams are the null device. When
// the context ends first, the child is killed and the context's error returned.
// Failing to start and a non-zero exit status are errors.
Error RunProgram(const Context& ctx, const std::string& program,
                 const std::vector<std::string>& args);

// Opens a URL in the user's browser through the system's URL handler, and
// waits for the handler (not the browser) to finish.
Error OpenURL(const Context& ctx, const std::string& url);

}  // namespace quelmo::lib::sys
