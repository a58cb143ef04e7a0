#include "cli/commands.h"
#include "cli/format.h"
#include "ipn/state/default_dir.h"

namespace quelmo::cli {

CommandPtr newPlanCommand(env& e) {
  auto fs = e.newFlagSet("quelmo plan");
  fs->String("statedir", state::DefaultDir(), "directory holding the account session");
  fs->Bool("json", false, jsonFlagHelp("the current network's actual limits and usage"));
  return newCommand("plan", "", "查看套餐额度、设备名额与升级方法。", "", fs, notAvailable("plan"));
}

}  // namespace quelmo::cli
