// The rule a received file name must pass before it is saved.
#pragma once

#include <string>
#include <string_view>

#include "lib/error.h"

namespace quelmo::filedrop {

// Trims the name, refuses one that could leave the folder or hide itself
// ("文件名无效"), replaces the characters Windows forbids with "_" and
// shortens it to at most 200 bytes, keeping a short extension.
lib::Result<std::string> CleanName(std::string_view name);

// Whether s holds a control character (U+0000 to U+001F, U+007F to U+009F).
bool HasControlChar(std::string_view s);

}  // namespace quelmo::filedrop
