/*
 * Runs the plan command against a fake control server, with a logged-in session under the
 * fixture's state directory. It checks the text for each kind of plan, the JSON pass-through, the
 * error messages, and that positional arguments are ignored. Plan adds the statedir flag plus at
 * most one extra argument.
 */
#include "cli/plan.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/account_commands_test_fixture.h"
#include "testing/plans.h"

namespace quelmo::cli {
namespace {

using testing::ControlFault;

class PlanTest : public AccountCommandsTest {
 protected:
  Outcome Plan(const std::string& extra = "") {
    if (extra.empty()) return Run({"plan", "--statedir=" + dir_});
    return Run({"plan", "--statedir=" + dir_, extra});
  }
};

TEST_F(PlanTest, EachKindOfPlanAsText) {
  const std::string quota = "离线设备仍占名额；删除后释放。\n\n";
  const std::string upgrade = "订阅与升级：https://control.example.com/admin#plan\n";
  struct Case {
    const char* kind;
    std::string out;
  } cases[] = {
      {"personal",
       "套餐：个人版（免费）\n用户：1 / 1\n设备：3 / 5\n策略组：0 / 1\n" + quota + upgrade},
      {"standard", "套餐：标准版\n用户：2 / 10\n设备：3 / 不限\n策略组：1 / 5\n" + quota + upgrade},
      // No upgrade page: the line stays, empty.
      {"premium", "套餐：高级版\n用户：40 / 不限\n设备：120 / 不限\n策略组：12 / 不限\n" + quota +
                      "订阅与升级：\n"},
      {"legacy", "套餐：标准版\n用户：7 / 10\n设备：9 / 20\n策略组：2 / 5\n" + quota +
                     "历史共享网络保留原有权限；独立团队使用对应套餐限制。\n" + upgrade},
      {"unknown", "套餐：\n用户：3 / 50\n设备：4 / 100\n策略组：1 / 不限\n" + quota + upgrade},
  };
  // Each kind swaps the plan in the server's state. Limits of 0 print as the unlimited word, and
  // an unknown identifier leaves the plan name empty.
  for (const Case& c : cases) {
    control_.state().set_plan(*testing::PlanOf(c.kind));
    Outcome o = Plan();
    EXPECT_EQ(o.status, 0) << c.kind << ": " << o.err;
    EXPECT_EQ(o.out, c.out) << c.kind;
  }
  auto sent = control_.log().ForPath("/api/plan");
  ASSERT_FALSE(sent.empty());
  // The request authenticates with the session's token as a bearer header.
  EXPECT_EQ(sent[0].Header("Authorization"), "Bearer " + token_);
}

TEST_F(PlanTest, JSONIsTheAnswerWithItsMembersSorted) {
  // The answer holds a member this client does not model, plus HTML characters inside a string.
  control_.SetFault("/api/plan", ControlFault::Answer(200, R"({"usage":{"users":2,"legacy":false,
    "deviceLimit":0},"plan":"standard","future":[1,"<x>"]})"));
  Outcome o = Plan("--json");
  ASSERT_EQ(o.status, 0) << o.err;
  // The JSON output is the answer with its members sorted, the unknown member kept, and < and >
  // escaped.
  EXPECT_EQ(o.out, R"({
  "future": [
    1,
    "\u003cx\u003e"
  ],
  "plan": "standard",
  "usage": {
    "deviceLimit": 0,
    "legacy": false,
    "users": 2
  }
}
)");
}

TEST_F(PlanTest, Failures) {
  // With no session in the directory, the login hint is shown and no request is made.
  Outcome none = Run({"plan", "--statedir=" + root_ + "/nowhere"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "quelmo: 请先运行 quelmo login 登录账号，再查看套餐\n");
  EXPECT_TRUE(control_.log().All().empty());

  // Only the text reads the answer's members; JSON passes them on.
  control_.SetFault("/api/plan", ControlFault::Answer(200, R"({"plan":5})"));
  Outcome typed = Plan();
  EXPECT_EQ(typed.status, 1);
  // The error comes from decoding the numeric plan member into a string field.
  EXPECT_EQ(typed.err, "quelmo: Plan: json: cannot unmarshal number into a value of type string\n");
  EXPECT_EQ(typed.out, "");
  EXPECT_EQ(Plan("--json").status, 0);

  control_.ClearFaults();
  control_.state().EndAllSessions();
  // A revoked session surfaces the server's error with the accounts prefix.
  EXPECT_EQ(Plan().err, "quelmo: accounts: session expired or revoked\n");
}

TEST_F(PlanTest, PositionalArgumentsAreIgnored) {
  Outcome o = Plan("extra");
  EXPECT_EQ(o.status, 0) << o.err;
  // The extra argument changes nothing, and the first line still names the standard plan.
  EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "套餐：标准版");
}

}  // namespace
}  // namespace quelmo::cli
