// The identity of a coordination server: the one rule by which URLs typed by
// users, stored in the session file and reported by the daemon are compared.
#pragma once

#include <string>
#include <string_view>

namespace quelmo::accounts {

// The base URL a server is known by: surrounding blanks and trailing slashes
// dropped, the scheme in lower case, and https:// assumed for a bare host name
// (plain HTTP has to be written out). Empty for a blank URL.
std::string BaseURL(std::string_view url);

// The URL as the session file keeps it: as typed (blanks around it dropped)
// but without a password, also when the user left the scheme out
// ("alice:pw@host" is kept as "alice@host").
std::string StoredURL(std::string_view url);

// Whether two URLs name the same coordination server.
bool SameServer(std::string_view a, std::string_view b);

}  // namespace quelmo::accounts
