#include "cli/commands.h"

namespace quelmo::cli {

namespace {

struct adminOptions {
  bool open = false;
};

lib::Error runAdmin(env& e, const lib::Context& ctx, const adminOptions& o,
                    const std::vector<std::string>& args) {
  return notAvailable("admin");
}

}  // namespace

CommandPtr newAdminCommand(env& e) {
  auto o = std::make_shared<adminOptions>();
  auto fs = e.newFlagSet("quelmo admin");
  fs->BoolVar(o->open, "open", false, "在本机浏览器打开管理控制台");
  return newCommand(e,
                    {.name = "admin",
                     .shortHelp = "打开中文管理控制台，管理设备、策略和更新。",
                     .flagsAfterArgs = true},
                    fs, o, runAdmin);
}

}  // namespace quelmo::cli
