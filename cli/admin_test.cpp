/*
 * Tests `admin` and `reset-password` through the fixture's Run. FakeURLHandler stands in for the
 * browser opener and records what it was asked to open, or fails with the exit code it is given.
 * Each case checks the exit status, both output streams and the handler's record.
 */
#include <gtest/gtest.h>

#include <string>

#include "buildinfo.h"
#include "cli/account_commands_test_fixture.h"

namespace quelmo::cli {
namespace {

using AdminTest = AccountCommandsTest;
using Args = std::vector<std::string>;

TEST_F(AdminTest, ShowsTheConsoleAndOpensItOnlyWhenAsked) {
  const std::string console = std::string(buildinfo::kDefaultControlURL) + "/admin";
  FakeURLHandler handler(root_);
  Outcome shown = Run({"admin"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "管理控制台：" + console + "\n");
  // Without --open nothing is handed to the opener.
  EXPECT_EQ(handler.Opened(), "");

  Outcome opened = Run({"admin", "--open"});
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_EQ(opened.out, shown.out);
  EXPECT_EQ(handler.Opened(), "1\n" + console + "\n");
  // Showing and opening the console sends no request to the control server.
  EXPECT_TRUE(control_.log().All().empty());
}

TEST_F(AdminTest, PositionalArgumentsAreRefusedWhereverTheFlagsAre) {
  FakeURLHandler handler(root_);
  for (const auto& args :
       {Args{"admin", "x"}, Args{"admin", "x", "--open"}, Args{"admin", "--open", "x"}}) {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quelmo: admin 不接受位置参数\n");
    EXPECT_EQ(o.out, "");
  }
  // No case opened anything, so an argument is refused before --open is acted on.
  EXPECT_EQ(handler.Opened(), "");
}

TEST_F(AdminTest, AFailedOpenIsWrappedAfterTheAddress) {
  const std::string console = std::string(buildinfo::kDefaultControlURL) + "/admin";
  // The handler made with 2 fails as if the opener had exited with status 2. The output line
  // stays, and the error is wrapped after it.
  FakeURLHandler failing(root_, 2);
  Outcome o = Run({"admin", "--open"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "管理控制台：" + console + "\n");
  EXPECT_EQ(o.err, "quelmo: 浏览器未打开，请复制上方地址：xdg-open: exit status 2\n");
}

TEST_F(AdminTest, ResetPasswordAlwaysPrintsTheTwoLines) {
  // Arguments and unknown flags are ignored, and the same two lines are printed with status 0.
  for (const auto& args : {Args{"reset-password"}, Args{"reset-password", "a", "--b"}}) {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "请在浏览器打开 " + std::string(buildinfo::kDefaultControlURL) +
                         "/reset-password\n仅已验证邮箱可自助重置；完成后使用新密码运行 quelmo "
                         "login。\n");
    EXPECT_EQ(o.err, "");
  }
}

}  // namespace
}  // namespace quelmo::cli
