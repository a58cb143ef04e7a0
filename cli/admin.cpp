/*
 * Implements `admin`, which prints the address of the administration console and, with --open,
 * also asks the system to open it in a browser. The address is the build's default control URL
 * followed by "/admin". It does not depend on any stored session and sends no request.
 */
#include "buildinfo.h"
#include "cli/commands.h"
#include "lib/format.h"
#include "lib/sys/open_url.h"

namespace quelmo::cli {

namespace {

struct AdminOptions {
  bool open = false;
};

lib::Error RunAdmin(Env& e, const lib::Context& ctx, const AdminOptions& o,
                    const std::vector<std::string>& args) {
  const std::string console = std::string(buildinfo::kDefaultControlURL) + "/admin";
  e.Printf("管理控制台：%s\n", console);
  // The address is printed before the browser is tried, so the user can still copy it if opening
  // fails.
  if (!o.open) return {};
  if (lib::Error err = lib::sys::OpenURL(ctx, console)) {
    // %w keeps the opener's error inside the message. The test shows it after the Chinese text.
    return lib::Errorf("浏览器未打开，请复制上方地址：%w", err);
  }
  return {};
}

}  // namespace

CommandPtr NewAdminCommand(Env& e) {
  auto o = std::make_shared<AdminOptions>();
  auto fs = e.NewFlagSet("quelmo admin");
  fs->BoolVar(o->open, "open", false, "在本机浏览器打开管理控制台");
  // flags_after_args allows --open after positional arguments too. Count(0, 0) then refuses any
  // positional argument, wherever it appears.
  return NewCommand(e,
                    {.name = "admin",
                     .short_help = "打开中文管理控制台，管理设备、策略和更新。",
                     .flags_after_args = true,
                     .args = ArgRule::Count(0, 0, "admin 不接受位置参数")},
                    fs, o, RunAdmin);
}

}  // namespace quelmo::cli
