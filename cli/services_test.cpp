/*
 * Runs `quelmo services` end to end against a fake control server. Each test starts the server on
 * a free port, adds an account and stores a signed-in session in a temporary state directory. It
 * then runs the command and checks the exit status, the output and the error text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/fake_control.h"
#include "testing/signed_in.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::ControlFault;
using quelmo::testing::FakeControl;
using quelmo::testing::Json;
using quelmo::testing::Outcome;

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(control_.Start(0));
    ASSERT_FALSE(dir_.empty());
    control_.state().AddAccount("alice", "pw");
    ASSERT_FALSE(quelmo::testing::StoreSignedInSession(control_, dir_, "alice", "pw"));
  }

  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), "services");
    return quelmo::testing::RunCommand(args);
  }

  FakeControl control_;
  quelmo::testing::TempDir tmp_{"services"};
  const std::string dir_ = tmp_.path();
};

TEST_F(ServicesTest, TableAndJSON) {
  // The fake server starts with two services, a reachable one and an offline shared one, and they
  // are printed in that order.
  Outcome o = Run({"--statedir=" + dir_});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "wiki             nas            online  https://wiki.ovrel.example\n"
            "printer          office-pc      offline http://100.64.0.9:631 (shared)\n");

  // Flags may follow the arguments, which are ignored.
  o = Run({"ignored", "--json", "--statedir", dir_});
  ASSERT_EQ(o.status, 0) << o.err;
  Json list = Json::parse(o.out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["shared"], true);
  EXPECT_EQ(list[0]["url"], "https://wiki.ovrel.example");

  // An empty list prints a sentence in table mode but an empty JSON array in JSON mode.
  control_.state().set_services(Json::array());
  EXPECT_EQ(Run({"--statedir=" + dir_}).out, "no services you can reach yet\n");
  EXPECT_EQ(Run({"--statedir=" + dir_, "--json"}).out, "[]\n");
}

TEST_F(ServicesTest, Failures) {
  // A state directory with no session file yields the login hint rather than a file error.
  Outcome o = Run({"--statedir=" + dir_ + "/nowhere"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: not logged in: run `quelmo login` first\n");

  // With every server session ended, the stored token is refused remotely; the error carries the
  // accounts prefix and nothing reaches standard output.
  control_.state().EndAllSessions();
  o = Run({"--statedir=" + dir_});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("quelmo: accounts: "), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

}  // namespace
}  // namespace quelmo::cli
