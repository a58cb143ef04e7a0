/*
 * Runs the email command. Without a request file it prints the account page of the default server
 * and, with --open, passes that page to the URL opener. With a request file it reads one JSON
 * request and carries out one operation through an accounts client. A token in the request is
 * always sent to the default server. Without one, and unless the operation is login, the stored
 * session's server and token are used when the session loads. Login prints a new session, logout
 * ends the session in use, and any other operation is forwarded with its raw data, and the
 * server's answer is printed as it came.
 */
#include "cli/email.h"

#include "cli/commands.h"
#include "control/accounts/accounts.h"
#include "ipn/state/default_dir.h"
#include "ipn/state/session.h"
#include "lib/json/codec.h"
#include "lib/sys/file.h"
#include "lib/sys/open_url.h"

namespace quelmo::cli {

lib::Error RunEmail(Env& e, const lib::Context& ctx, const EmailOptions& o,
                    const std::vector<std::string>&) {
  if (o.request.empty()) {
    const std::string page = o.default_control_url + "/admin#account";
    e.Printf("邮箱管理：%s\n修改须验证旧邮箱，再验证新邮箱；首次绑定只需验证新邮箱。\n", page);
    return o.open ? lib::sys::OpenURL(ctx, page) : lib::Error();
  }

  // The file names a token: it is read only when it is a plain file of its
  // owner's making, never through a link or from a pipe or device.
  auto [text, rerr] = lib::sys::ReadRegularFile(o.request, kMaxEmailRequest);
  // Both refusals map to one message, so a link, a device and an oversized file look alike to the
  // caller. Other read errors, such as a missing file, keep their own text and path.
  if (rerr.Is(lib::sys::ErrNotRegular()) || rerr.Is(lib::sys::ErrTooLarge())) {
    return lib::Error::New("邮箱请求文件无效");
  }
  if (rerr) return rerr;
  EmailRequest req;
  if (lib::json::Unmarshal(text, req)) return lib::Error::New("邮箱请求格式无效");

  std::string url = o.default_control_url;
  std::string token = req.Token;
  // A session that fails to load is ignored here. The URL stays at the default and the token stays
  // empty, so any operation except login ends at the SESSION_REQUIRED check below.
  if (token.empty() && req.Operation != "login") {
    if (auto [session, serr] = state::LoadSession(o.state_dir); !serr) {
      url = session.ControlURL;
      token = session.Token;
    }
  }
  auto [client, cerr] = accounts::New(url, token);
  if (cerr) return cerr;

  if (req.Operation == "login") {
    EmailLogin login;
    if (lib::json::Unmarshal(req.Data.text, login)) return lib::Error::New("登录请求格式无效");
    auto [session, lerr] = client.LoginWithCode(ctx, login.Username, login.Password,
                                                "Quelmo 邮箱安全弹窗", login.Code);
    if (lerr) return lerr;
    // The app holds this session and sends its token with later requests.
    return e.PrintJSON(EmailLoginResult{session.Account, true, session.Token});
  }
  // Every operation except login needs a token, whether from the request or from the stored
  // session.
  if (client.Token.empty()) {
    return lib::Error::New("SESSION_REQUIRED: 请先验证账号身份，再管理邮箱；设备连接不受影响");
  }
  if (req.Operation == "logout") {
    if (lib::Error err = client.Logout(ctx)) return err;
    return e.PrintJSON(EmailLoggedOut{});
  }
  // The operation name and data are passed on unchanged, and the answer is printed as raw JSON
  // without being decoded.
  auto [answer, aerr] = client.EmailAction(ctx, req.Operation, req.Data.text);
  if (aerr) return aerr;
  return e.PrintJSON(lib::json::RawMessage{answer});
}

CommandPtr NewEmailCommand(Env& e) {
  // The options are shared with the command, so the flag variables bound below write into the same
  // object that RunEmail later receives.
  auto o = std::make_shared<EmailOptions>();
  auto fs = e.NewFlagSet("quelmo email");
  fs->StringVar(o->request, "request", "", "私有邮箱请求 JSON 文件（供客户端弹窗使用）");
  fs->StringVar(o->state_dir, "statedir", state::DefaultDir(), "账号会话目录");
  fs->BoolVar(o->open, "open", false, "打开两步邮箱管理页面");
  return NewCommand(e,
                    {.name = "email",
                     .short_help = "管理绑定邮箱；更换须在 10 分钟内验证新旧邮箱。",
                     .flags_after_args = true},
                    fs, o, RunEmail);
}

}  // namespace quelmo::cli
