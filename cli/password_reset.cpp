#include "buildinfo.h"
#include "cli/commands.h"

namespace quelmo::cli {

namespace {

struct resetPasswordOptions {};

lib::Error runResetPassword(env& e, const lib::Context&, const resetPasswordOptions&,
                            const std::vector<std::string>&) {
  e.printf(
      "请在浏览器打开 %s/reset-password\n仅已验证邮箱可自助重置；完成后使用新密码运行 quelmo "
      "login。\n",
      buildinfo::kDefaultControlURL);
  return {};
}

}  // namespace

CommandPtr newResetPasswordCommand(env& e) {
  return newCommand(e,
                    {.name = "reset-password",
                     .shortHelp = "Recover a password using a previously verified email."},
                    e.newFlagSet("quelmo reset-password"), std::make_shared<resetPasswordOptions>(),
                    runResetPassword);
}

}  // namespace quelmo::cli
