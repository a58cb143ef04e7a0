#include "cli/commands.h"
#include "ipn/state/default_dir.h"

namespace quelmo::cli {

CommandPtr newEmailCommand(env& e) {
  auto fs = e.newFlagSet("quelmo email");
  fs->String("request", "", "私有邮箱请求 JSON 文件（供客户端弹窗使用）");
  fs->String("statedir", state::DefaultDir(), "账号会话目录");
  fs->Bool("open", false, "打开两步邮箱管理页面");
  return newCommand("email", "", "管理绑定邮箱；更换须在 10 分钟内验证新旧邮箱。", "", fs,
                    notAvailable("email"));
}

}  // namespace quelmo::cli
