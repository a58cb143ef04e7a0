// Short texts of URLs and errors as the checkup shows them.
#pragma once

#include <string>
#include <string_view>

#include "lib/error.h"

namespace quelmo::checkup {

// The host of an http(s) URL without port or IPv6 brackets:
// "https://[::1]:443/x" gives "::1".
std::string hostOf(std::string_view url);

// The last part of a wrapped error when it is short, cut to at most 80 bytes
// (never inside a character).
std::string shortErr(const lib::Error& err);

}  // namespace quelmo::checkup
