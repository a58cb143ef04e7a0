#include "checkup/text.h"

#include <gtest/gtest.h>

namespace quelmo::checkup {
namespace {

TEST(HostOf, DropsSchemeUserPathPortAndBrackets) {
  struct Case {
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"https://login.example.com:8443/health", "login.example.com"},
      {"http://login.example.com/", "login.example.com"},
      {"login.example.com", "login.example.com"},
      {"https://10.0.0.1:443", "10.0.0.1"},
      // A bracketed IPv6 host loses its port and brackets, so it reads as a literal.
      {"https://[::1]:443/x", "::1"},
      {"https://[fd00::5]", "fd00::5"},
      {"", ""},
      // User information, password included, is no part of the host.
      {"https://u:pw@login.example.com:8443", "login.example.com"},
      {"https://u:pw@login.example.com", "login.example.com"},
      {"http://u@10.0.0.1:80/x", "10.0.0.1"},
      {"u:pw@login.example.com:8443/health", "login.example.com"},
      {"https://u:p:w@[::1]:443", "::1"},
      {"https://u:pw@", ""},
      // Not a URL: nothing of it is taken for a host.
      {"https://u:pw@a b", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(hostOf(c.url), c.want) << c.url;
}

TEST(ShortErr, KeepsShortTailAndCutsLongText) {
  const std::string long_text(100, 'x');
  struct Case {
    std::string err;
    std::string want;
  };
  const Case cases[] = {
      {"Get \"https://h/health\": dial tcp 1.2.3.4:443: i/o timeout", "i/o timeout"},
      {"plain", "plain"},
      {": leading separator only", ": leading separator only"},
      {"a: " + long_text, ("a: " + long_text).substr(0, 80)},  // tail too long to keep alone
      {long_text, long_text.substr(0, 80)},
      // 78 ASCII bytes, then a three-byte character across the limit: cut before it.
      {std::string(78, 'y') + "中文", std::string(78, 'y')},
      // A tail too long to keep alone leaves the URL in sight, without its password.
      {"Get \"https://u:pw@h/health\": " + long_text,
       ("Get \"https://u:<redacted>@h/health\": " + long_text).substr(0, 80)},
  };
  for (const Case& c : cases) EXPECT_EQ(shortErr(lib::Error::New(c.err)), c.want) << c.err;
}

}  // namespace
}  // namespace quelmo::checkup
