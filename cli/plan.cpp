#include "cli/plan.h"

#include "cli/commands.h"
#include "cli/display.h"
#include "control/accounts/accounts.h"
#include "ipn/state/default_dir.h"
#include "ipn/state/session.h"
#include "lib/format.h"
#include "lib/json/codec.h"

namespace quelmo::cli {

std::string_view planName(std::string_view id) {
  if (id == "personal") return "个人版（免费）";
  if (id == "standard") return "标准版";
  if (id == "premium") return "高级版";
  return "";
}

namespace {

std::string limitText(int64_t limit) { return limit == 0 ? "不限" : lib::Textf("%d", limit); }

}  // namespace

lib::Error runPlan(env& e, const lib::Context& ctx, const planOptions& o,
                   const std::vector<std::string>&) {
  auto [session, err] = state::LoadSession(o.stateDir);
  if (err.Is(accounts::ErrNotLoggedIn())) {
    return lib::Error::New("请先运行 quelmo login 登录账号，再查看套餐");
  }
  if (err) return err;
  auto [client, cerr] = accounts::New(session.ControlURL, session.Token);
  if (cerr) return cerr;
  auto [plan, perr] = client.Plan(ctx);
  if (perr) return perr;
  if (o.json) return e.printJSON(plan);

  planSummary sum;
  if (lib::Error d = lib::json::Unmarshal(lib::json::Marshal(plan), sum)) return d;
  const planUsage& u = sum.Usage;
  e.printf("套餐：%s\n", planName(sum.Plan));
  e.printf("用户：%d / %v\n设备：%d / %v\n策略组：%d / %v\n", u.Users, limitText(u.UserLimit),
           u.Devices, limitText(u.DeviceLimit), u.PolicyGroups, limitText(u.PolicyGroupLimit));
  e.printf("离线设备仍占名额；删除后释放。\n\n");
  if (u.Legacy) e.printf("历史共享网络保留原有权限；独立团队使用对应套餐限制。\n");
  e.printf("订阅与升级：%s\n", u.UpgradeURL);
  return {};
}

CommandPtr newPlanCommand(env& e) {
  auto o = std::make_shared<planOptions>();
  auto fs = e.newFlagSet("quelmo plan");
  fs->StringVar(o->stateDir, "statedir", state::DefaultDir(),
                "directory holding the account session");
  fs->BoolVar(o->json, "json", false,
              jsonFlagHelp("the current network's actual limits and usage"));
  return newCommand(e, {.name = "plan", .shortHelp = "查看套餐额度、设备名额与升级方法。"}, fs, o,
                    runPlan);
}

}  // namespace quelmo::cli
