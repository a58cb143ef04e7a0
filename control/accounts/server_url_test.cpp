#include "control/accounts/server_url.h"

#include <gtest/gtest.h>

#include <string>

namespace quelmo::accounts {
namespace {

// Only a password is dropped; the rest stays as the user typed it.
TEST(StoredURLTest, KeptAsTypedWithoutAPassword) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"https://control.example.com", "https://control.example.com"},
      {" https://control.example.com/ ", "https://control.example.com/"},
      {"http://127.0.0.1:8080///", "http://127.0.0.1:8080///"},
      {"https://control.example.com/base/", "https://control.example.com/base/"},
      {"https://alice:pw@control.example.com", "https://alice@control.example.com"},
      {"https://alice:pw@control.example.com:8443//", "https://alice@control.example.com:8443//"},
      {"https://alice@control.example.com", "https://alice@control.example.com"},
      // Without a scheme the text is still a server with a user and a password.
      {"alice:pw@control.example.com", "alice@control.example.com"},
      {"alice:pw@control.example.com/", "alice@control.example.com/"},
      {"control.example.com", "control.example.com"},
      {"control.example.com:8443", "control.example.com:8443"},
      {"HTTP://alice:pw@127.0.0.1:8080/", "HTTP://alice@127.0.0.1:8080/"},
      {"Https://Control.example.com", "Https://Control.example.com"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredURL(c.in), c.want) << c.in;
}

// A scheme is one in any case; only a URL without one is sent over HTTPS.
TEST(BaseURLTest, SchemesInAnyCase) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"HTTP://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {" Https://Control.example.com// ", "https://Control.example.com"},
      {"hTtPs://alice:pw@h:8443/base/", "https://alice:pw@h:8443/base"},
      {"control.example.com/", "https://control.example.com"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BaseURL(c.in), c.want) << c.in;

  EXPECT_TRUE(SameServer("HTTP://127.0.0.1:8080", "http://127.0.0.1:8080/"));
  EXPECT_FALSE(SameServer("HTTP://127.0.0.1:8080", "https://127.0.0.1:8080"));
}

}  // namespace
}  // namespace quelmo::accounts
