#pragma once

#include <string_view>

namespace quelmo::ipn {

// Whether text, with surrounding white space removed, is an IPv4 or IPv6 address.
bool isIPLiteral(std::string_view text);

}  // namespace quelmo::ipn
