#include "control/accounts/server_url.h"

#include <gtest/gtest.h>

#include <string>

namespace quelmo::accounts {
namespace {

TEST(StoredURLTest, NoPasswordIsKept) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"https://control.example.com", "https://control.example.com"},
      {" https://control.example.com/ ", "https://control.example.com"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://alice:pw@control.example.com", "https://alice@control.example.com"},
      // Without a scheme the text is still a server with a user and a password.
      {"alice:pw@control.example.com", "https://alice@control.example.com"},
      {"control.example.com", "https://control.example.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredURL(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace quelmo::accounts
