// The operating system's cryptographically secure random source.
#pragma once

#include <cstdint>
#include <span>

#include "lib/error.h"

namespace quelmo::lib::sys {

// Fills `out` entirely with random bytes, or reports why the source failed.
Error RandomBytes(std::span<uint8_t> out);

}  // namespace quelmo::lib::sys
