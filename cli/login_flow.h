// The login flow that `login` and `up --username` share: log in, register or
// verify the stored session, and store what the server answered.
#pragma once

#include <string>
#include <string_view>

#include "ipn/state/session.h"
#include "lib/context.h"
#include "lib/error.h"
#include "lib/io.h"

namespace quelmo::cli {

// What the flow is asked to do; each command fills it from its own flags.
struct LoginRequest {
  std::string control_url;
  bool control_url_set = false;  // --control-url was on the command line
  std::string control_key;
  std::string username;
  std::string password;
  bool password_set = false;  // --password was on the command line
  std::string code;           // two-step verification code
  bool register_account = false;
  std::string invite;
  std::string state_dir;
  // Prompts are read from input and written to output; notes go to error_output.
  const lib::Reader* input = nullptr;
  lib::Writer* output = nullptr;
  lib::Writer* error_output = nullptr;
};

// Logs in (or registers, or verifies the stored session when no user name is
// given) and stores the session; returns the stored record.
lib::Result<state::Session> PerformLogin(const lib::Context& ctx, const LoginRequest& opts);

// "quelmo on <host>/<8 hex digits of the URL's SHA-256>": names the session on
// the server.
std::string SessionLabel(std::string_view url);

}  // namespace quelmo::cli
