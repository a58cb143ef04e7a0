#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/fake_control.h"
#include "testing/signed_in.h"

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
    char tmpl[] = "/tmp/quelmo-services-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    control_.state().AddAccount("alice", "pw");
    ASSERT_FALSE(quelmo::testing::StoreSignedInSession(control_, dir_, "alice", "pw"));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), "services");
    return quelmo::testing::RunCommand(args);
  }

  FakeControl control_;
  std::string dir_;
};

TEST_F(ServicesTest, TableAndJSON) {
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

  control_.state().set_services(Json::array());
  EXPECT_EQ(Run({"--statedir=" + dir_}).out, "no services you can reach yet\n");
  EXPECT_EQ(Run({"--statedir=" + dir_, "--json"}).out, "[]\n");
}

TEST_F(ServicesTest, Failures) {
  Outcome o = Run({"--statedir=" + dir_ + "/nowhere"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: not logged in: run `quelmo login` first\n");

  control_.state().EndAllSessions();
  o = Run({"--statedir=" + dir_});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("quelmo: accounts: "), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

}  // namespace
}  // namespace quelmo::cli
