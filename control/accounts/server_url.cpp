#include "control/accounts/server_url.h"

#include "lib/strings.h"
#include "lib/url.h"

namespace quelmo::accounts {

std::string BaseURL(std::string_view url) {
  std::string s(lib::TrimSpace(url));
  if (s.empty()) return s;
  if (!s.starts_with("http://") && !s.starts_with("https://")) s = "https://" + s;
  while (s.ends_with('/')) s.pop_back();
  return s;
}

std::string StoredURL(std::string_view url) { return lib::WithoutPassword(BaseURL(url)); }

bool SameServer(std::string_view a, std::string_view b) { return BaseURL(a) == BaseURL(b); }

}  // namespace quelmo::accounts
