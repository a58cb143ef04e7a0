/*
 * Checks the state-directory rule, first on given directories and then on the process's own home
 * setting. JoinPath must not double a trailing slash.
 */
#include <gtest/gtest.h>

#include "ipn/state/default_dir.h"
#include "lib/sys/host.h"
#include "testing/home.h"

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

TEST(DefaultDir, WithoutHomeDirectory) {
  const std::string want = lib::sys::TempDir() + "/quelmo-state";
  struct Case {
    const char* home;  // nullptr: unset
    std::string want;
  } cases[] = {{nullptr, want}, {"", want}, {"/home/ann", "/home/ann/.quelmo"}};
  for (const Case& c : cases) {
    testing::HomeIs home(c.home);
    // The case's home value is printed with any failure, and "(unset)" stands for nullptr.
    EXPECT_EQ(DefaultDir(), c.want) << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace quelmo::state
