#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "ipn/state/default_dir.h"
#include "lib/sys/host.h"

namespace quelmo::state {
namespace {

TEST(DefaultDir, Rule) {
  struct Case {
    std::string home, temp, want;
  } cases[] = {
      {"/home/ann", "/tmp", "/home/ann/.quelmo"},
      {"/home/ann/", "/tmp", "/home/ann/.quelmo"},
      {"", "/tmp", "/tmp/quelmo-state"},
      {"", "/var/tmp/", "/var/tmp/quelmo-state"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultDirFor(c.home, c.temp), c.want);
}

// Restores HOME when the test ends.
class HomeGuard {
 public:
  HomeGuard() {
    if (const char* h = getenv("HOME")) saved_ = h;
  }
  ~HomeGuard() {
    if (saved_) {
      setenv("HOME", saved_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(DefaultDir, WithoutHomeDirectory) {
  HomeGuard guard;
  const std::string want = lib::sys::TempDir() + "/quelmo-state";
  unsetenv("HOME");
  EXPECT_EQ(DefaultDir(), want);
  setenv("HOME", "", 1);
  EXPECT_EQ(DefaultDir(), want);
  setenv("HOME", "/home/ann", 1);
  EXPECT_EQ(DefaultDir(), "/home/ann/.quelmo");
}

}  // namespace
}  // namespace quelmo::state
