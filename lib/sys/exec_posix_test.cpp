/*
 * Tests the POSIX process helpers with real programs: path lookup, output capture under a byte
 * limit, exit-status and signal messages, the rule that only absolute PATH entries are searched,
 * arguments that reach the child without shell interpretation, and a context that cuts the wait
 * short.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lib/sys/exec.h"
#include "testing/planted_programs.h"
#include "testing/temp_dir.h"

namespace quelmo::lib::sys {
namespace {

TEST(Exec, LookPathAndRun) {
  auto [sh, err] = LookPath("sh");
  ASSERT_FALSE(err) << err.message();
  // Results are absolute because only absolute PATH entries are searched.
  EXPECT_EQ(sh.front(), '/');
  EXPECT_EQ(LookPath("quelmo-no-such-program").err.message(),
            R"(exec: "quelmo-no-such-program": executable file not found in $PATH)");
  // A name containing a slash is checked directly instead of being searched for.
  EXPECT_FALSE(LookPath(sh).err);

  struct Case {
    const char* script;
    size_t limit;
    const char* want_out;
    const char* want_err;
  };
  // Each case runs a script under sh -c and checks the captured output and the error message.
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
  // The path is used as given, and posix_spawn's failure comes back with its message lowercased.
  EXPECT_EQ(RunAttached({"/nonexistent/apt-get", "update"}).message(),
            "fork/exec /nonexistent/apt-get: no such file or directory");
}

TEST(RunProgramTest, ExitStatusDecides) {
  const Context ctx = Context::Background();
  EXPECT_TRUE(RunProgram(ctx, "sh", {"sh", "-c", "exit 0"}).ok());
  Error failed = RunProgram(ctx, "sh", {"sh", "-c", "exit 3"});
  EXPECT_EQ(failed.message(), "sh: exit status 3");
  Error missing = RunProgram(ctx, "quelmo-no-such-program", {"quelmo-no-such-program"});
  EXPECT_EQ(missing.message(),
            "starting quelmo-no-such-program: exec: \"quelmo-no-such-program\": executable file "
            "not found in $PATH");
}

// Empty and relative PATH entries name the working directory, where anyone
// may have left a program: they are not searched, by LookPath or RunProgram.
TEST(LookPathTest, OnlyAbsoluteEntriesAreSearched) {
  // Every value here has only empty or relative entries; "bin/../bin" is still relative.
  for (const std::string path : {"", ":", ".", "bin", "./bin", ":.:bin:", "bin/../bin"}) {
    testing::PlantedPrograms planted({"quelmo-planted"}, path);
    EXPECT_EQ(LookPath("quelmo-planted").err.message(),
              R"(exec: "quelmo-planted": executable file not found in $PATH)")
        << "PATH=" << path;
    EXPECT_FALSE(RunProgram(Context::Background(), "quelmo-planted", {"quelmo-planted"}).ok())
        << "PATH=" << path;
    // Nothing planted ran, even through RunProgram's own lookup.
    EXPECT_TRUE(planted.ran().empty()) << "PATH=" << path;
  }
  // An absolute entry after the relative ones is searched.
  testing::PlantedPrograms planted({"quelmo-planted"}, "");
  const std::string bin = planted.dir() + "/bin";
  ::setenv("PATH", (".::bin:" + bin).c_str(), 1);
  EXPECT_EQ(LookPath("quelmo-planted").value, bin + "/quelmo-planted");
  EXPECT_TRUE(RunProgram(Context::Background(), "quelmo-planted", {"quelmo-planted"}).ok());
  EXPECT_EQ(planted.ran(), std::vector<std::string>{"quelmo-planted"});
}

TEST(RunProgramTest, ArgumentsArriveUninterpreted) {
  testing::TempDir tmp("process");
  ASSERT_FALSE(tmp.path().empty());
  const std::string out = tmp.Join("args");
  const std::string pwned = tmp.Join("pwned");
  const std::string hostile = "$(touch " + pwned + "); `touch " + pwned + "`";
  // sh -c makes `out` $0 and the rest "$@", so printf writes each remaining argument on its own
  // line into `out`.
  ASSERT_TRUE(RunProgram(Context::Background(), "sh",
                         {"sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", out, "a b", hostile})
                  .ok());
  EXPECT_EQ(testing::ReadText(out), "a b\n" + hostile + "\n");
  // The pwned file is missing, so the substitutions inside the argument were never run.
  EXPECT_FALSE(std::ifstream(pwned).good());
}

TEST(RunProgramTest, TheContextEndsTheWait) {
  auto start = std::chrono::steady_clock::now();
  // sleep 30 under a 100 ms deadline; the 10 s bound shows the child was killed rather than waited
  // for.
  Error e = RunProgram(WithTimeout(Context::Background(), std::chrono::milliseconds(100)), "sleep",
                       {"sleep", "30"});
  EXPECT_TRUE(e.Is(ErrDeadlineExceeded())) << e.message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  // A context canceled beforehand ends RunProgram before any lookup or spawn.
  EXPECT_TRUE(RunProgram(ctx, "sh", {"sh", "-c", "exit 0"}).Is(ErrCanceled()));
}

}  // namespace
}  // namespace quelmo::lib::sys
