#include <gtest/gtest.h>

#include <string>

#include "lib/sys/exec.h"

namespace quelmo::lib::sys {
namespace {

TEST(Exec, LookPathAndRun) {
  auto [sh, err] = LookPath("sh");
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(sh.front(), '/');
  EXPECT_EQ(LookPath("quelmo-no-such-program").err.message(),
            R"(exec: "quelmo-no-such-program": executable file not found in $PATH)");
  EXPECT_FALSE(LookPath(sh).err);

  struct Case {
    const char* script;
    size_t limit;
    const char* want_out;
    const char* want_err;
  };
  const Case cases[] = {
      {"printf 'install ok installed'", 100, "install ok installed", ""},
      {"printf abcdef", 4, "abcd", ""},
      // A failure hands back its error alone.
      {"printf abcdef; exit 3", 4, "", "exit status 3"},
      // Standard error is not captured; standard input is empty.
      {"echo oops >&2; cat", 100, "", ""},
      {"kill -9 $$", 100, "", "signal: Killed"},
  };
  for (const Case& c : cases) {
    auto [out, run_err] = RunOutput({sh, "-c", c.script}, c.limit);
    EXPECT_EQ(out, c.want_out) << c.script;
    EXPECT_EQ(run_err.message(), c.want_err) << c.script;
  }
  EXPECT_EQ(RunAttached({sh, "-c", "exit 100"}).message(), "exit status 100");
  EXPECT_FALSE(RunAttached({sh, "-c", "true"}));
  EXPECT_EQ(RunAttached({"/nonexistent/apt-get", "update"}).message(),
            "fork/exec /nonexistent/apt-get: no such file or directory");
}

}  // namespace
}  // namespace quelmo::lib::sys
