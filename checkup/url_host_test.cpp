#include "checkup/url_host.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace quelmo::checkup
