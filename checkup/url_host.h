// The host a checkup names for a server's URL.
#pragma once

#include <string>
#include <string_view>

namespace quelmo::checkup {

// The host of an http(s) URL without user, port or IPv6 brackets:
// "https://u:pw@[::1]:443/x" gives "::1". Empty for a URL that does not parse.
std::string hostOf(std::string_view url);

}  // namespace quelmo::checkup
