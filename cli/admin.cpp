#include "cli/commands.h"

namespace quelmo::cli {

CommandPtr newAdminCommand(env& e) {
  auto fs = e.newFlagSet("quelmo admin");
  fs->Bool("open", false, "在本机浏览器打开管理控制台");
  return newCommand("admin", "", "打开中文管理控制台，管理设备、策略和更新。", "", fs,
                    notAvailable("admin"));
}

}  // namespace quelmo::cli
