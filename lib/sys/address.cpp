/*
 * SplitHostPort splits an address at its last colon and strips the brackets of an IPv6 host.
 * JoinHostPort does the reverse, bracketing any host that contains a colon. ErrorText lower-cases
 * the first letter of a Boost error message.
 */
#include "lib/sys/address.h"

#include <cctype>

#include "lib/format.h"

namespace quelmo::lib::sys {

Result<HostPort> SplitHostPort(std::string_view address) {
  auto fail = [&](const char* why) {
    return Result<HostPort>{{}, Errorf("address %s: %s", address, why)};
  };
  // The last colon is the port's, so "[::1]:80" splits before "80".
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view host = address.substr(0, colon);
  if (!host.empty() && host.front() == '[') {
    if (host.back() != ']') return fail("missing ']' in address");
    // Drops the brackets: "[::1]:80" gives host "::1" and port "80".
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    // Without brackets, "::1:80" is ambiguous and is refused.
    return fail("too many colons in address");
  }
  return {{std::string(host), std::string(address.substr(colon + 1))}, {}};
}

std::string ErrorText(const boost::system::error_code& ec) {
  std::string m = ec.message();
  // Only a capital letter followed by a lower-case one is lowered, so "Connection refused" becomes
  // "connection refused" while a text starting "EOF" keeps its case.
  if (m.size() > 1 && std::isupper(static_cast<unsigned char>(m[0])) &&
      std::islower(static_cast<unsigned char>(m[1]))) {
    m[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(m[0])));
  }
  return m;
}

std::string JoinHostPort(std::string_view host, int port) {
  if (host.find(':') != std::string_view::npos) return Sprintf("[%s]:%d", host, port);
  return Sprintf("%s:%d", host, port);
}

}  // namespace quelmo::lib::sys
