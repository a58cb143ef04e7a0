// Reading a secret from the terminal without showing it.
#pragma once

#include <functional>
#include <string>

#include "lib/error.h"

namespace quelmo::lib::sys {

// Reads one line from the terminal behind `fd` with echo switched off, and
// puts the terminal back as it was on every way out. `prompt` runs once echo
// is off, so nothing typed after the prompt shows. The line break is not part
// of the result; a backspace removes the character before it.
Result<std::string> ReadPassword(int fd, const std::function<void()>& prompt);

}  // namespace quelmo::lib::sys
