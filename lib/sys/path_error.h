// The error of a failed file operation, in the platform's wording:
// "<operation> <path>: <reason>". A missing file or directory also wraps
// ErrNotExist and an existing one ErrExist, so callers can test for them.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/error.h"

namespace quelmo::lib::sys {

// `code` is errno on POSIX and GetLastError() on Windows.
Error PathError(std::string_view op, std::string_view path, uint32_t code);

}  // namespace quelmo::lib::sys
