// `email`: the e-mail management page, and for the desktop app one e-mail
// binding action from a private request file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "buildinfo.h"
#include "cli/cli.h"
#include "control/accounts/records.h"
#include "lib/context.h"
#include "lib/error.h"
#include "lib/json/codec.h"

namespace quelmo::cli {

struct EmailOptions {
  std::string request;
  std::string state_dir;
  bool open = false;

  // Not a flag: the server whose page this is and which the desktop app's
  // temporary sessions belong to. Tests point it elsewhere.
  std::string default_control_url = buildinfo::kDefaultControlURL;
};

// The request file the desktop app writes.
struct EmailRequest {
  std::string Operation;
  std::string Token;  // a session the app holds; may be empty
  lib::json::RawMessage Data;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("operation", s.Operation);
    v("token", s.Token);
    v("data", s.Data);
  }
};

// The data of the "login" operation.
struct EmailLogin {
  std::string Username;
  std::string Password;
  std::string Code;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Username", s.Username);
    v("Password", s.Password);
    v("Code", s.Code);
  }
};

// What the "login" operation prints: a session the app keeps, never stored.
struct EmailLoginResult {
  std::optional<accounts::Account> Account;
  bool TemporarySession = true;
  std::string Token;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("account", s.Account);
    v("temporarySession", s.TemporarySession);
    v("token", s.Token);
  }
};

// What the "logout" operation prints.
struct EmailLoggedOut {
  bool LoggedOut = true;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("loggedOut", s.LoggedOut);
  }
};

// The largest request file accepted.
inline constexpr int64_t kMaxEmailRequest = 64 * 1024;

lib::Error RunEmail(Env& e, const lib::Context& ctx, const EmailOptions& o,
                    const std::vector<std::string>& args);

}  // namespace quelmo::cli
