#include "control/accounts/server_url.h"

#include "lib/strings.h"
#include "lib/unicase.h"
#include "lib/url.h"

namespace quelmo::accounts {

namespace {

constexpr std::string_view kAssumedScheme = "https://";

// Schemes are read in any case: "HTTP://host" is plain HTTP, not a host named
// "HTTP" to reach over HTTPS.
bool hasScheme(std::string_view s) {
  const std::string head = lib::ToLower(s.substr(0, kAssumedScheme.size()));
  return head.starts_with("http://") || head.starts_with("https://");
}

}  // namespace

std::string BaseURL(std::string_view url) {
  std::string s(lib::TrimSpace(url));
  if (s.empty()) return s;
  if (hasScheme(s)) {
    const size_t colon = s.find(':');
    s.replace(0, colon, lib::ToLower(s.substr(0, colon)));
  } else {
    s = std::string(kAssumedScheme) + s;
  }
  while (s.ends_with('/')) s.pop_back();
  return s;
}

std::string StoredURL(std::string_view url) {
  const std::string_view s = lib::TrimSpace(url);
  if (hasScheme(s)) return lib::WithoutPassword(s);
  // Read as the client reads it, with the scheme it assumes, and kept without.
  return lib::WithoutPassword(std::string(kAssumedScheme) + std::string(s))
      .substr(kAssumedScheme.size());
}

bool SameServer(std::string_view a, std::string_view b) { return BaseURL(a) == BaseURL(b); }

}  // namespace quelmo::accounts
