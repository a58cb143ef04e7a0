/*
 * Table test for AptUpdateCommands. Each case names the programs that are missing, and a fake
 * look_path fails for exactly those. The resulting lines, or the error message, are squashed into
 * one string and compared with the expected text.
 */
#include "cli/apt_update.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lib/format.h"

namespace quelmo::cli {
namespace {

// Every word is followed by a space and every line by "| ", so two lines join as "a b | c d | ".
std::string Joined(const std::vector<CommandLine>& lines) {
  std::string out;
  for (const CommandLine& line : lines) {
    for (const std::string& word : line) out += word + " ";
    out += "| ";
  }
  return out;
}

TEST(AptUpdateCommands, PlatformProgramsAndSudo) {
  struct Case {
    const char* platform;
    int euid;
    std::set<std::string> missing;
    const char* want;  // the lines, or the error
  };
  // Root with sudo missing still works. A missing dpkg-query is reported only after apt-get has
  // been found. On windows all three programs are missing, yet the platform error is the one
  // returned.
  const Case cases[] = {
      {"linux",
       0,
       {"sudo"},
       "apt-get update | apt-get install --only-upgrade --assume-yes quelmo | "},
      {"linux",
       1000,
       {},
       "sudo -- apt-get update | sudo -- apt-get install --only-upgrade --assume-yes quelmo | "},
      {"linux", 1000, {"sudo"}, "quelmo update needs sudo or a root shell: not found: sudo"},
      {"linux", 0, {"apt-get", "dpkg-query"}, "quelmo update needs apt-get: not found: apt-get"},
      {"linux", 0, {"dpkg-query"}, "quelmo update needs dpkg-query: not found: dpkg-query"},
      // Nothing is looked up off Linux.
      {"windows",
       -1,
       {"apt-get", "dpkg-query", "sudo"},
       "quelmo update currently supports APT-installed Linux only"},
  };
  for (const Case& c : cases) {
    // The lambda captures the current case, so each iteration sees only its own missing set.
    auto look_path = [&](std::string_view name) -> lib::Result<std::string> {
      if (c.missing.count(std::string(name))) {
        return {"", lib::Errorf("not found: %s", name)};
      }
      return {"/usr/bin/" + std::string(name), {}};
    };
    auto [lines, err] = AptUpdateCommands(c.platform, c.euid, look_path);
    EXPECT_EQ(err ? err.message() : Joined(lines), c.want) << c.platform << " " << c.euid;
  }
}

}  // namespace
}  // namespace quelmo::cli
