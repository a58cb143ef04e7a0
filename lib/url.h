// Reading absolute URLs: a scheme and ":", then "//" with optional user
// information before "@", a host (a bracketed IPv6 address allowed) and an
// optional numeric port, then the path, "?query" and "#fragment". Control
// characters, bad %XX escapes, characters no host name holds and an empty
// scheme before "://" are refused; the query is kept as written. A server URL
// typed by the user is read this one way wherever it is used, and a refusal
// reaches the user ("accounts: invalid server URL ...: <error>"), so the error
// texts below are part of the output.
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

// Text with the password of every URL in it ("scheme://user:password@host")
// replaced by "<redacted>": a server URL may carry one, and it is neither
// printed nor stored.
std::string RedactURLPasswords(std::string_view text);

// The URL without its password ("https://user@host"), for keeping.
std::string WithoutPassword(std::string_view url);

// A query key or value escaped as a form encodes it: letters, digits and
// "-_.~" as they are, a space as "+", every other byte as "%XX".
std::string QueryEscape(std::string_view s);

}  // namespace quelmo::lib
