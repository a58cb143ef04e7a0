// Logging in and out: the login flow that `login` and `up --username` share,
// and the pieces of the two commands.
#pragma once

#include <string>
#include <string_view>

#include "cli/cli.h"
#include "control/accounts/accounts.h"
#include "ipn/state/session.h"
#include "lib/context.h"
#include "lib/error.h"
#include "lib/io.h"
#include "lib/json/time_codec.h"
#include "lib/time.h"

namespace quelmo::cli {

// The inputs of performLogin, from the login flags (or up's).
struct loginOptions {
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
  bool json = false;  // login's --json: the prompts and notes go to standard error
  const lib::flag::FlagSet* flags = nullptr;
  // The streams of the env: prompts are read from input and written to
  // output; notes go to errorOutput.
  const lib::Reader* input = nullptr;
  lib::Writer* output = nullptr;
  lib::Writer* errorOutput = nullptr;
};

// Logs in (or registers, or verifies the stored session when no user name is
// given) and stores the session; returns the stored record.
lib::Result<state::Session> performLogin(env& e, const lib::Context& ctx, const loginOptions& opts);

// Passes when an invitation code is given or the server takes new accounts
// without one.
lib::Error checkRegisterable(const lib::Context& ctx, accounts::Client& client,
                             std::string_view invite, std::string_view url);

// Asks the server who the stored session belongs to and refreshes the record;
// a session the server no longer accepts is deleted.
lib::Result<state::Session> verifySession(env& e, const lib::Context& ctx, std::string_view url,
                                          state::Session record, const loginOptions& opts);

// Stores a fresh record for the server's answer; earlier node keys are dropped.
lib::Result<state::Session> storeLoginResult(const std::string& dir, std::string_view url,
                                             std::string_view control_key,
                                             const accounts::Session& answer);

// "quelmo on <host>/<8 hex digits of the URL's SHA-256>": names the session on
// the server.
std::string sessionLabel(std::string_view url);

// What `login --json` prints.
struct loginResult {
  std::string ControlURL;
  std::string Account;
  bool Admin = false;
  lib::Time Expires;
  bool TokenStored = false;
  std::string SessionFile;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("controlUrl", s.ControlURL);
    v("account", s.Account, lib::json::kOmitEmpty);
    v("admin", s.Admin);
    v("expires", s.Expires);
    v("tokenStored", s.TokenStored);
    v("sessionFile", s.SessionFile);
  }
};

loginResult newLoginResult(const state::Session& session, std::string_view dir);
void printLoginResult(lib::Writer& w, const state::Session& session, std::string_view dir);

// What `logout --json` prints.
struct logoutResult {
  bool LoggedOut = true;
  std::string BackendState = "Stopped";
  std::string Account;
  bool SessionEnded = false;  // the server confirmed the end of the session
  std::string SessionFile;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("LoggedOut", s.LoggedOut);
    v("BackendState", s.BackendState);
    v("Account", s.Account, lib::json::kOmitEmpty);
    v("SessionEnded", s.SessionEnded, lib::json::kOmitEmpty);
    v("SessionFile", s.SessionFile, lib::json::kOmitEmpty);
  }
};

void printLogoutResult(env& e, const logoutResult& result);

}  // namespace quelmo::cli
