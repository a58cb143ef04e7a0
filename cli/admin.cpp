#include "buildinfo.h"
#include "cli/commands.h"
#include "lib/format.h"
#include "lib/sys/open_url.h"

namespace quelmo::cli {

namespace {

struct adminOptions {
  bool open = false;
};

lib::Error runAdmin(env& e, const lib::Context& ctx, const adminOptions& o,
                    const std::vector<std::string>& args) {
  const std::string console = std::string(buildinfo::kDefaultControlURL) + "/admin";
  e.printf("管理控制台：%s\n", console);
  if (!o.open) return {};
  if (lib::Error err = lib::sys::OpenURL(ctx, console)) {
    return lib::Errorf("浏览器未打开，请复制上方地址：%w", err);
  }
  return {};
}

}  // namespace

CommandPtr newAdminCommand(env& e) {
  auto o = std::make_shared<adminOptions>();
  auto fs = e.newFlagSet("quelmo admin");
  fs->BoolVar(o->open, "open", false, "在本机浏览器打开管理控制台");
  return newCommand(e,
                    {.name = "admin",
                     .shortHelp = "打开中文管理控制台，管理设备、策略和更新。",
                     .flagsAfterArgs = true,
                     .args = argRule::count(0, 0, "admin 不接受位置参数")},
                    fs, o, runAdmin);
}

}  // namespace quelmo::cli
