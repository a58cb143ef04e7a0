// Short texts of URLs and errors as the checkup shows them.
#pragma once

#include <string>
#include <string_view>

#include "lib/error.h"

namespace quelmo::checkup {

// The host of an http(s) URL without user, port or IPv6 brackets:
// "https://u:pw@[::1]:443/x" gives "::1". Empty for a URL that does not parse.
std::string hostOf(std::string_view url);

// The last part of a wrapped error when it is short, cut to at most 80 bytes
// (never inside a character), with the password of any URL in it hidden.
std::string shortErr(const lib::Error& err);

}  // namespace quelmo::checkup
