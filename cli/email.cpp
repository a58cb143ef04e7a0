#include "cli/email.h"

#include "cli/commands.h"
#include "control/accounts/accounts.h"
#include "ipn/state/default_dir.h"
#include "ipn/state/session.h"
#include "lib/json/codec.h"
#include "lib/sys/file.h"
#include "lib/sys/open_url.h"

namespace quelmo::cli {

lib::Error runEmail(env& e, const lib::Context& ctx, const emailOptions& o,
                    const std::vector<std::string>&) {
  if (o.request.empty()) {
    const std::string page = o.defaultControlURL + "/admin#account";
    e.printf("邮箱管理：%s\n修改须验证旧邮箱，再验证新邮箱；首次绑定只需验证新邮箱。\n", page);
    return o.open ? lib::sys::OpenURL(ctx, page) : lib::Error();
  }

  // The file names a token: it is read only when it is a plain file of its
  // owner's making, never through a link or from a pipe or device.
  auto [text, rerr] = lib::sys::ReadRegularFile(o.request, kMaxEmailRequest);
  if (rerr.Is(lib::sys::ErrNotRegular()) || rerr.Is(lib::sys::ErrTooLarge())) {
    return lib::Error::New("邮箱请求文件无效");
  }
  if (rerr) return rerr;
  emailRequest req;
  if (lib::json::Unmarshal(text, req)) return lib::Error::New("邮箱请求格式无效");

  std::string url = o.defaultControlURL;
  std::string token = req.Token;
  if (token.empty() && req.Operation != "login") {
    if (auto [session, serr] = state::LoadSession(o.stateDir); !serr) {
      url = session.ControlURL;
      token = session.Token;
    }
  }
  auto [client, cerr] = accounts::New(url, token);
  if (cerr) return cerr;

  if (req.Operation == "login") {
    emailLogin login;
    if (lib::json::Unmarshal(req.Data.text, login)) return lib::Error::New("登录请求格式无效");
    auto [session, lerr] = client.LoginWithCode(ctx, login.Username, login.Password,
                                                "Quelmo 邮箱安全弹窗", login.Code);
    if (lerr) return lerr;
    // The app holds this session and sends its token with later requests.
    return e.printJSON(emailLoginResult{session.Account, true, session.Token});
  }
  if (client.Token.empty()) {
    return lib::Error::New("SESSION_REQUIRED: 请先验证账号身份，再管理邮箱；设备连接不受影响");
  }
  if (req.Operation == "logout") {
    if (lib::Error err = client.Logout(ctx)) return err;
    return e.printJSON(emailLoggedOut{});
  }
  auto [answer, aerr] = client.EmailAction(ctx, req.Operation, req.Data.text);
  if (aerr) return aerr;
  return e.printJSON(lib::json::RawMessage{answer});
}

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
