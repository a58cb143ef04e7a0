// Server URLs as the user types them and as the session file keeps them, and
// the redaction of their passwords.
#include "lib/url.h"

#include <string>

#include "fuzz/harness.h"

namespace {

using namespace quelmo;

bool Lower(std::string_view s) {
  return s.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos;
}

// Form decoding, to check QueryEscape against.
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  if (auto [u, err] = lib::ParseURL(text); !err) {
    fuzz::Check(Lower(u.Scheme), "the scheme is not lower case", u.Scheme);
    fuzz::Check(u.Host.find(u.Hostname()) != std::string::npos, "the host name is not in the host",
                u.Host + "\n" + u.Hostname());
    // What is kept of a URL has no password and still names the same place.
    const std::string kept = lib::WithoutPassword(text);
    auto [k, kerr] = lib::ParseURL(kept);
    fuzz::Check(!kerr, "a URL without its password does not read", kept + "\n" + kerr.message());
    fuzz::Check(k.User.find(':') == std::string::npos, "a kept URL has a password", kept);
    // (A URL nested in the path or query loses its password too.)
    fuzz::Check(
        k.Scheme == u.Scheme && k.Host == u.Host && k.User == u.User.substr(0, u.User.find(':')),
        "a kept URL names another place or account", kept);
    // Nor does an error text that quotes it.
    const size_t colon = u.User.find(':');
    if (colon != std::string::npos && colon + 1 < u.User.size()) {
      // The user information follows the first "//".
      const std::string shown = lib::RedactURLPasswords(text);
      const size_t user = text.find("//") + 2;
      fuzz::Check(shown.compare(user, u.User.size() + 1, u.User + "@") != 0,
                  "a quoted URL shows its password", shown);
    }
  }
  const std::string escaped = lib::QueryEscape(text);
  fuzz::Check(escaped.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789-_.~+%") == std::string::npos,
              "an escaped query value holds a bare character", escaped);
  fuzz::Check(Unescape(escaped) == text, "an escaped query value decodes as another", escaped);
  return 0;
}
