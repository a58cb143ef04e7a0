/*
 * Tests both routes of the update command: the daemon-driven install, including an error the
 * daemon reports, and the APT route's refusal of arguments and of programs found only through the
 * working directory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/fake_daemon.h"
#include "testing/planted_programs.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::DaemonState;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Fault;
using quelmo::testing::Outcome;

TEST(Update, InstallThroughTheDaemon) {
  FakeDaemon daemon;
  ASSERT_FALSE(daemon.Start(0));
  const std::string socket = "--socket=" + daemon.address();

  // Arguments play no part on this route.
  Outcome o = quelmo::testing::RunCommand({"update", "extra", "--install", socket});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "已启动稳定版更新，设备可能短暂重新连接。\n");
  EXPECT_TRUE(daemon.state().update_requested);
  auto requests = daemon.log().ForPath("/localapi/update");
  ASSERT_EQ(requests.size(), 1u);
  // The update request is sent with an empty body.
  EXPECT_EQ(requests[0].body, "");

  // The fault answers with status 200 but carries an error, which the command must still turn into
  // exit status 1 and a message on stderr.
  daemon.SetFault("/localapi/update", Fault::AckError(200, "no system service to install with"));
  o = quelmo::testing::RunCommand({"update", "--install", socket});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: no system service to install with\n");
  EXPECT_EQ(o.out, "");
}

// apt-get, dpkg-query and sudo left in the working directory, or in a
// directory PATH names relatively, are never found, let alone run.
TEST(Update, NeverRunsAProgramFromTheWorkingDirectory) {
  // Covers an empty PATH, an empty entry, a dot and relative directories, alone and mixed.
  for (const std::string path : {"", ":", ".", "bin", ":.:bin:./bin"}) {
    quelmo::testing::PlantedPrograms planted({"apt-get", "dpkg-query", "sudo"}, path);
    Outcome o = quelmo::testing::RunCommand({"update"});
    EXPECT_EQ(o.status, 1) << "PATH=" << path;
    EXPECT_EQ(o.err,
              "quelmo: quelmo update needs apt-get: exec: \"apt-get\": executable file not found "
              "in $PATH\n")
        << "PATH=" << path;
    EXPECT_EQ(o.out, "") << "PATH=" << path;
    // None of the planted programs was started, not even on the failing path.
    EXPECT_EQ(planted.ran(), std::vector<std::string>{}) << "PATH=" << path;
  }
}

TEST(Update, TheAptRouteTakesNoArguments) {
  Outcome o = quelmo::testing::RunCommand({"update", "extra", "more"});
  EXPECT_EQ(o.status, 1);
  // Only the first extra argument is named in the message.
  EXPECT_EQ(o.err, "quelmo: update takes no arguments, got \"extra\"\n");
  EXPECT_EQ(o.out, "");
}

}  // namespace
}  // namespace quelmo::cli
