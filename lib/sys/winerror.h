// The text Windows gives for a system error code (Windows builds only).
#pragma once

#include <cstdint>
#include <string>

namespace quelmo::lib::sys {

// The system's message for `code` without its trailing line break.
std::string SystemMessage(uint32_t code);

}  // namespace quelmo::lib::sys
