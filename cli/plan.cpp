/*
 * Implements the plan command. It loads the account session from the state directory, then asks
 * the account server for the plan using the session's token. It prints either that answer as JSON
 * or a text summary. For text it re-encodes the answer and decodes it into PlanSummary, so only
 * the text path depends on the members' types. PlanName and LimitText turn identifiers and limits
 * into the words shown, and a limit of 0 is shown as unlimited.
 */
#include "cli/plan.h"

#include "cli/commands.h"
#include "cli/display.h"
#include "control/accounts/accounts.h"
#include "ipn/state/default_dir.h"
#include "ipn/state/session.h"
#include "lib/format.h"
#include "lib/json/codec.h"

namespace quelmo::cli {

std::string_view PlanName(std::string_view id) {
  if (id == "personal") return "个人版（免费）";
  if (id == "standard") return "标准版";
  if (id == "premium") return "高级版";
  return "";
}

namespace {

std::string LimitText(int64_t limit) { return limit == 0 ? "不限" : lib::Textf("%d", limit); }

}  // namespace

lib::Error RunPlan(Env& e, const lib::Context& ctx, const PlanOptions& o,
                   const std::vector<std::string>&) {
  auto [session, err] = state::LoadSession(o.state_dir);
  // A missing login becomes a hint to run quelmo login first; other load errors pass through
  // unchanged.
  if (err.Is(accounts::ErrNotLoggedIn())) {
    return lib::Error::New("请先运行 quelmo login 登录账号，再查看套餐");
  }
  if (err) return err;
  auto [client, cerr] = accounts::New(session.ControlURL, session.Token);
  if (cerr) return cerr;
  auto [plan, perr] = client.Plan(ctx);
  if (perr) return perr;
  if (o.json) return e.PrintJSON(plan);

  PlanSummary sum;
  // The answer is round-tripped through JSON into typed fields. A member of the wrong type fails
  // here, before any text is written.
  if (lib::Error d = lib::json::Unmarshal(lib::json::Marshal(plan), sum)) return d;
  const PlanUsage& u = sum.Usage;
  e.Printf("套餐：%s\n", PlanName(sum.Plan));
  e.Printf("用户：%d / %v\n设备：%d / %v\n策略组：%d / %v\n", u.Users, LimitText(u.UserLimit),
           u.Devices, LimitText(u.DeviceLimit), u.PolicyGroups, LimitText(u.PolicyGroupLimit));
  e.Printf("离线设备仍占名额；删除后释放。\n\n");
  // The legacy line appears only for historical shared networks. The upgrade line is always
  // printed, even with an empty URL.
  if (u.Legacy) e.Printf("历史共享网络保留原有权限；独立团队使用对应套餐限制。\n");
  e.Printf("订阅与升级：%s\n", u.UpgradeURL);
  return {};
}

CommandPtr NewPlanCommand(Env& e) {
  // The options are shared so that the flag set fills the same object RunPlan later reads.
  auto o = std::make_shared<PlanOptions>();
  auto fs = e.NewFlagSet("quelmo plan");
  fs->StringVar(o->state_dir, "statedir", state::DefaultDir(),
                "directory holding the account session");
  fs->BoolVar(o->json, "json", false,
              JSONFlagHelp("the current network's actual limits and usage"));
  return NewCommand(e, {.name = "plan", .short_help = "查看套餐额度、设备名额与升级方法。"}, fs, o,
                    RunPlan);
}

}  // namespace quelmo::cli
