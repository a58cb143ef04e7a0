#include "buildinfo.h"
#include "cli/commands.h"
#include "lib/format.h"
#include "lib/sys/process.h"

namespace quelmo::cli {

namespace {

lib::Error runAdmin(env& e, const lib::Context& ctx, bool open,
                    const std::vector<std::string>& args) {
  if (!args.empty()) return lib::Error::New("admin 不接受位置参数");
  const std::string console = std::string(buildinfo::kDefaultControlURL) + "/admin";
  e.printf("管理控制台：%s\n", console);
  if (!open) return {};
  if (lib::Error err = lib::sys::OpenURL(ctx, console)) {
    return lib::Errorf("浏览器未打开，请复制上方地址：%w", err);
  }
  return {};
}

}  // namespace

CommandPtr newAdminCommand(env& e) {
  auto fs = e.newFlagSet("quelmo admin");
  bool& open = fs->Bool("open", false, "在本机浏览器打开管理控制台");
  auto run = [&e, fs = fs.get(), &open](const lib::Context& ctx,
                                        const std::vector<std::string>& args) {
    auto [positional, err] = env::reparseFlags(*fs, args);
    if (err) return err;
    return runAdmin(e, ctx, open, positional);
  };
  return newCommand("admin", "", "打开中文管理控制台，管理设备、策略和更新。", "", fs, run);
}

}  // namespace quelmo::cli
