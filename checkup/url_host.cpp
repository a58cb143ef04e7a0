#include "checkup/url_host.h"

#include "control/accounts/server_url.h"
#include "lib/url.h"

namespace quelmo::checkup {

std::string hostOf(std::string_view url) {
  // Read as the account client reads it (https:// assumed without a scheme);
  // the parser keeps user information, password included, out of the host.
  auto [parsed, err] = lib::ParseURL(accounts::BaseURL(url));
  if (err) return "";
  return parsed.Hostname();
}

}  // namespace quelmo::checkup
