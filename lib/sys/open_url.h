// The user's browser, reached through the system's URL handler.
#pragma once

#include <string>

#include "lib/context.h"
#include "lib/error.h"

namespace quelmo::lib::sys {

// Opens a URL in the user's browser through the system's URL handler, and
// waits for the handler (not the browser) to finish.
Error OpenURL(const Context& ctx, const std::string& url);

}  // namespace quelmo::lib::sys
