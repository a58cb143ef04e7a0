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
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredURL(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace quelmo::accounts
