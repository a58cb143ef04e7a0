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
struct loginRequest {
  std::string controlURL;
  bool controlURLSet = false;  // --control-url was on the command line
  std::string controlKey;
  std::string username;
  std::string password;
  bool passwordSet = false;  // --password was on the command line
  std::string code;          // two-step verification code
  bool registerAccount = false;
  std::string invite;
  std::string stateDir;
  // Prompts are read from input and written to output; notes go to errorOutput.
  const lib::Reader* input = nullptr;
  lib::Writer* output = nullptr;
  lib::Writer* errorOutput = nullptr;
};

// Logs in (or registers, or verifies the stored session when no user name is
// given) and stores the session; returns the stored record.
lib::Result<state::Session> performLogin(const lib::Context& ctx, const loginRequest& opts);

// "quelmo on <host>/<8 hex digits of the URL's SHA-256>": names the session on
// the server.
std::string sessionLabel(std::string_view url);

}  // namespace quelmo::cli
