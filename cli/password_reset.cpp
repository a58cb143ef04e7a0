/*
 * Adds the reset-password command. It takes no flags and only prints, in Chinese, the
 * reset-password page under the default control URL and a note to log in again afterwards. It
 * never contacts a server.
 */
#include "buildinfo.h"
#include "cli/commands.h"

namespace quelmo::cli {

namespace {

struct ResetPasswordOptions {};

// Always succeeds: the reset itself happens in the browser.
lib::Error RunResetPassword(Env& e, const lib::Context& ctx, const ResetPasswordOptions& o,
                            const std::vector<std::string>& args) {
  e.Printf(
      "请在浏览器打开 %s/reset-password\n仅已验证邮箱可自助重置；完成后使用新密码运行 quelmo "
      "login。\n",
      buildinfo::kDefaultControlURL);
  return {};
}

}  // namespace

CommandPtr NewResetPasswordCommand(Env& e) {
  return NewCommand(e,
                    {.name = "reset-password",
                     .short_help = "Recover a password using a previously verified email."},
                    e.NewFlagSet("quelmo reset-password"), std::make_shared<ResetPasswordOptions>(),
                    RunResetPassword);
}

}  // namespace quelmo::cli
