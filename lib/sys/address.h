// Network addresses as written on the command line, and system error texts as
// network errors show them; shared by every way this program connects.
#pragma once

#include <boost/system/error_code.hpp>
#include <string>
#include <string_view>

#include "lib/error.h"

namespace quelmo::lib::sys {

struct HostPort {
  std::string host;
  std::string port;
};

// Splits "host:port" or "[v6]:port".
Result<HostPort> SplitHostPort(std::string_view address);

// "host:port", or "[host]:port" for a host holding a colon (IPv6).
std::string JoinHostPort(std::string_view host, int port);

// A system error's text starting in lower case, as network errors usually do.
std::string ErrorText(const boost::system::error_code& ec);

}  // namespace quelmo::lib::sys
