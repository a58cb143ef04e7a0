// Reading absolute URLs the way Go's net/url does, with its error texts, so a
// server URL typed by the user is accepted or refused by the same rules.
#pragma once

#include <string>
#include <string_view>

#include "lib/error.h"

namespace quelmo::lib {

struct URL {
  std::string Scheme;    // "https", lower case
  std::string User;      // user information before "@", as written
  std::string Host;      // host and optional ":port", as written
  std::string Path;      // with escapes decoded
  std::string RawQuery;  // after "?", as written
  std::string Fragment;  // after "#", with escapes decoded

  // The host without port and without the brackets of an IPv6 address.
  std::string Hostname() const;
};

// Errors read: parse "<raw>": <reason>, for instance
// parse "https://a b": invalid character " " in host name.
Result<URL> ParseURL(std::string_view raw);

// A query key or value escaped as a form encodes it: letters, digits and
// "-_.~" as they are, a space as "+", every other byte as "%XX".
std::string QueryEscape(std::string_view s);

}  // namespace quelmo::lib
