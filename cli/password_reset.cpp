#include "buildinfo.h"
#include "cli/commands.h"

namespace quelmo::cli {

lib::flag::Handler resetPasswordHandler(env& e) {
  return [&e](const lib::Context&, const std::vector<std::string>&) {
    e.printf(
        "请在浏览器打开 %s/reset-password\n仅已验证邮箱可自助重置；完成后使用新密码运行 quelmo "
        "login。\n",
        buildinfo::kDefaultControlURL);
    return lib::Error();
  };
}

}  // namespace quelmo::cli
