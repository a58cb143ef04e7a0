#include "cli/commands.h"
#include "ipn/state/default_dir.h"

namespace quelmo::cli {

namespace {

struct emailOptions {
  std::string request;
  std::string stateDir;
  bool open = false;
};

lib::Error runEmail(env& e, const lib::Context& ctx, const emailOptions& o,
                    const std::vector<std::string>& args) {
  return notAvailable("email");
}

}  // namespace

CommandPtr newEmailCommand(env& e) {
  auto o = std::make_shared<emailOptions>();
  auto fs = e.newFlagSet("quelmo email");
  fs->StringVar(o->request, "request", "", "私有邮箱请求 JSON 文件（供客户端弹窗使用）");
  fs->StringVar(o->stateDir, "statedir", state::DefaultDir(), "账号会话目录");
  fs->BoolVar(o->open, "open", false, "打开两步邮箱管理页面");
  return newCommand(e,
                    {.name = "email",
                     .shortHelp = "管理绑定邮箱；更换须在 10 分钟内验证新旧邮箱。",
                     .flagsAfterArgs = true},
                    fs, o, runEmail);
}

}  // namespace quelmo::cli
