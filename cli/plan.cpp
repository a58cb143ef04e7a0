#include "cli/commands.h"
#include "cli/format.h"
#include "ipn/state/default_dir.h"

namespace quelmo::cli {

namespace {

struct planOptions {
  std::string stateDir;
  bool json = false;
};

lib::Error runPlan(env& e, const lib::Context& ctx, const planOptions& o,
                   const std::vector<std::string>& args) {
  return notAvailable("plan");
}

}  // namespace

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
