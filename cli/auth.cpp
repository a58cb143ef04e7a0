/*
 * Defines the `login` and `logout` commands. Login turns its flags into a LoginRequest, passes it
 * to PerformLogin, and prints the returned session as a table or as JSON. Logout first asks the
 * local daemon to log out, then ends the account session on the server if a token was stored. It
 * then deletes the local session and reports what was forgotten. Errors are reported after the
 * result is printed, so the user still sees what happened.
 */
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "buildinfo.h"
#include "cli/commands.h"
#include "cli/login_flow.h"
#include "control/accounts/accounts.h"
#include "ipn/state/default_dir.h"
#include "ipn/state/session.h"
#include "lib/format.h"
#include "lib/json/time_codec.h"
#include "lib/time.h"

namespace quelmo::cli {

namespace {

// Each example inserts kExampleControlURL, so the help never names a real server.
std::string LoginLongHelp() {
  const std::string url = kExampleControlURL;
  return "Login authenticates this machine against a Quelmo coordination server and\n"
         "stores the resulting session token in the state directory, so that later\n"
         "commands can act as the account without asking again. With no flags, it\n"
         "verifies the stored session and says who is logged in.\n"
         "\n"
         "The password is read from the terminal without echoing unless you pass\n"
         "--password. A password given as a flag is visible to every other user of the\n"
         "machine through the process list and lands in your shell history, so reach for\n"
         "it only in a script that cannot prompt.\n"
         "\n"
         "EXAMPLES\n"
         "  # Create the first administrator on a server you run.\n"
         "  quelmo login --control-url=" +
         url +
         " --register --username=alice\n"
         "\n"
         "  # Log in on a second machine and join it to the ovrelnet.\n"
         "  quelmo login --control-url=" +
         url +
         " --username=alice\n"
         "  quelmo up\n"
         "\n"
         "  # Register with an invitation someone sent you.\n"
         "  quelmo login --control-url=" +
         url +
         " --register --username=bob --invite=wexq-tuvr-zoya-kelm\n"
         "\n"
         "  # On a machine that is already logged in: who am I, and am I an administrator?\n"
         "  quelmo login";
}

constexpr char kLogoutLongHelp[] =
    "Logout does three things, and only the first two are local: it ends the\n"
    "account session on the coordination server, it deletes the stored session token\n"
    "(and with it the node key minted for this machine), and it expires this node's\n"
    "key so peers stop seeing it.\n"
    "\n"
    "The machine record itself stays on the coordination server. An administrator\n"
    "still sees this device in the machine list, offline, and can still revoke it\n"
    "there — a logout is not a delete, and a stolen laptop must be dealt with by an\n"
    "operator, not by the thief running this command.\n"
    "\n"
    "The machine key is kept, so logging back in rejoins as the same device with the\n"
    "same address instead of creating a second one.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo logout\n"
    "  quelmo logout --json";

// The values of login's flags.
struct LoginOptions {
  std::string control_url;
  std::string control_key;
  std::string username;
  std::string password;
  std::string code;
  bool register_account = false;
  std::string invite;
  std::string state_dir;
  // With --json, standard output holds only the JSON document.
  bool json = false;  // the prompts and notes go to standard error
  const lib::flag::FlagSet* flags = nullptr;
};

// What `login --json` prints.
struct LoginResult {
  std::string ControlURL;
  std::string Account;
  bool Admin = false;
  lib::Time Expires;
  // True when the stored session has a token, taken from the session itself rather than from any
  // check of the file.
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

// The session file path is worked out from dir. The file itself is not read.
LoginResult NewLoginResult(const state::Session& session, std::string_view dir) {
  return LoginResult{session.ControlURL, session.Account,        session.Admin,
                     session.Expires,    !session.Token.empty(), state::SessionPath(dir)};
}

// An empty account prints as "(unknown)", and a zero expiry leaves out the expires line.
void PrintLoginResult(lib::Writer& w, const state::Session& session, std::string_view dir) {
  std::string out = lib::Textf("quelmo: logged in to %s as %s\n", session.ControlURL,
                               session.Account.empty() ? "(unknown)" : session.Account);
  out += session.Admin
             ? "  role:      administrator (this account can approve machines and invite people)\n"
             : "  role:      member\n";
  if (!session.Expires.IsZero()) {
    out += lib::Textf("  expires:   %s\n", session.Expires.FormatRFC3339());
  }
  out += lib::Textf("  session:   %s (0600, readable only by you)\n", state::SessionPath(dir));
  out += "  next:      quelmo up   (joins this machine to the ovrelnet using this account)\n";
  (void)w.Write(out);  // a closed output has no one to tell
}

// What `logout --json` prints.
struct LogoutResult {
  bool LoggedOut = true;
  // Fixed values: every result built here reports a logged-out, stopped backend.
  std::string BackendState = "Stopped";
  std::string Account;
  // Marked omit-empty, so a false value leaves the key out of the JSON.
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

void PrintLogoutResult(Env& e, const LogoutResult& result) {
  e.Printf("quelmo: logged out; run `quelmo login` and `quelmo up` to rejoin the ovrelnet\n");
  // Without a known account, the line names only the token.
  if (result.Account.empty()) {
    e.Printf("  forgot locally:  session token\n");
  } else {
    e.Printf("  forgot locally:  session for %s\n", result.Account);
  }
  e.Printf("  forgot locally:  the node key this machine joined with\n");
  e.Printf(
      "  kept on server:  the machine record — an administrator can still see and revoke it\n");
  if (result.SessionEnded) {
    e.Printf("  ended on server: the session token no longer works anywhere\n");
  }
}

lib::Error RunLogin(Env& e, const lib::Context& ctx, const LoginOptions& o,
                    const std::vector<std::string>& args) {
  // IsSet tells an explicit flag apart from its default value, for example --password= given
  // empty. o.flags must point at the parsed flag set here.
  const LoginRequest request{
      .control_url = o.control_url,
      .control_url_set = o.flags->IsSet("control-url"),
      .control_key = o.control_key,
      .username = o.username,
      .password = o.password,
      .password_set = o.flags->IsSet("password"),
      .code = o.code,
      .register_account = o.register_account,
      .invite = o.invite,
      .state_dir = o.state_dir,
      .input = &e.Stdin,
      // Standard output carries only the JSON when it is asked for.
      .output = o.json ? &e.Stderr : &e.Stdout,
      .error_output = &e.Stderr,
  };
  // On error the session is discarded and the error returned, so nothing is printed.
  auto [session, err] = PerformLogin(ctx, request);
  if (err) return err;
  if (o.json) return e.PrintJSON(NewLoginResult(session, o.state_dir));
  PrintLoginResult(e.Stdout, session, o.state_dir);
  return {};
}

struct LogoutOptions {
  std::string socket;
  std::string state_dir;
  bool json = false;
};

lib::Error RunLogout(Env& e, const lib::Context& ctx, const LogoutOptions& o,
                     const std::vector<std::string>& args) {
  const std::string& dir = o.state_dir;
  const bool json = o.json;
  // A daemon client that cannot be made stops the command before anything is changed.
  auto [daemon, client_err] = e.DaemonClient(o.socket);
  if (client_err) return client_err;
  // A file that cannot be loaded is neither used nor deleted.
  auto [session, load_err] = state::LoadSession(dir);
  const bool have_session = !load_err;

  if (!json) {
    e.Printf(
        "WARNING: logging out expires this node's key on the coordination server.\n"
        "Peers will stop seeing this node, and it will not be reachable until it\n"
        "registers again with `quelmo login` followed by `quelmo up`.\n"
        "\n");
  }
  // If the daemon's logout fails, the server session and the session file are both left as they
  // were, so a retry still has the token.
  if (lib::Error err = daemon.Logout(ctx)) return err;

  lib::Error end_err;
  // The server is contacted only when a loaded session holds a non-empty token.
  const bool had_token = have_session && !session.Token.empty();
  if (had_token) {
    auto [account_client, err] = accounts::New(session.ControlURL, session.Token);
    // An error from building the client stands in as end_err. Logout is not attempted then.
    end_err = err ? err : account_client.Logout(ctx);
  }
  lib::Error forget_err;
  // Without a session file there may still be a temporary copy of one.
  forget_err = have_session ? state::ForgetSession(dir) : state::RemoveSessionTemporaries(dir);

  LogoutResult result;
  result.Account = have_session ? session.Account : "";
  // SessionEnded is true only when there was a token and the server accepted the logout.
  result.SessionEnded = had_token && !end_err;
  result.SessionFile = state::SessionPath(dir);
  // The result is printed before errors are returned, so a failed deletion still shows what was
  // done.
  if (json) {
    if (lib::Error err = e.PrintJSON(result)) return err;
  } else {
    PrintLogoutResult(e, result);
  }
  // A failed deletion is the command's error. In that case the server warning is never written.
  if (forget_err) return forget_err;
  // A server that could not end the session only triggers a warning, and the command still
  // succeeds.
  if (end_err) {
    // The logout stands either way; a closed output has no one to tell.
    (void)e.Stderr.Write(lib::Textf(
        "quelmo: the session could not be ended on the coordination server (%v); the local token "
        "has been deleted, so no further command will use it\n",
        end_err));
  }
  return {};
}

}  // namespace

CommandPtr NewLoginCommand(Env& e) {
  auto o = std::make_shared<LoginOptions>();
  auto fs = e.NewFlagSet("quelmo login");
  fs->StringVar(o->control_url, "control-url", "",
                std::string("`url` of the coordination server, e.g. ") + kExampleControlURL);
  fs->StringVar(o->control_key, "control-key", "",
                "public `key` of the coordination server to remember and pin (controlkey:...); "
                "normally taken from --trust-server-info on `quelmo up`");
  fs->StringVar(o->username, "username", "", "`name` of the account to log in as");
  fs->StringVar(o->password, "password", "",
                "`password` of the account (omit to be prompted without echoing; a password on "
                "the command line is visible to other users of this machine)");
  fs->StringVar(o->code, "code", "",
                "two-step verification `code` (6 digits from the authenticator app, or a "
                "recovery code) for an account that uses one; omit to be prompted");
  fs->BoolVar(o->register_account, "register", false,
              "create the account instead of logging in to an existing one");
  fs->StringVar(o->invite, "invite", "",
                "invitation `code`, when the server only lets invited people register");
  // The default directory comes from state::DefaultDir, and the session is read from and stored in
  // that directory.
  fs->StringVar(o->state_dir, "statedir", state::DefaultDir(),
                "`directory` holding this node's state; the session is stored here");
  fs->BoolVar(o->json, "json", false,
              "print the session and the account it belongs to as JSON instead of a table");
  // ArgRule::None refuses positional arguments.
  return NewCommand(e,
                    {.name = "login",
                     .usage = "quelmo login [flags]",
                     .short_help = "Log in to a Quelmo account and remember the session.",
                     .long_help = LoginLongHelp(),
                     .args = ArgRule::None()},
                    fs, o, RunLogin);
}

// Logout needs the daemon socket as well as the state directory, because it talks to the local
// daemon before the server.
CommandPtr NewLogoutCommand(Env& e) {
  auto o = std::make_shared<LogoutOptions>();
  auto fs = e.NewFlagSet("quelmo logout");
  e.AddSocketFlag(*fs, o->socket);
  fs->StringVar(o->state_dir, "statedir", state::DefaultDir(),
                "`directory` holding this node's state; the stored session is removed from here");
  fs->BoolVar(o->json, "json", false, "print the result as JSON instead of a table");
  return NewCommand(
      e,
      {.name = "logout",
       .usage = "quelmo logout [flags]",
       .short_help = "End the account session, forget the node key, and leave the ovrelnet.",
       .long_help = kLogoutLongHelp,
       .args = ArgRule::None()},
      fs, o, RunLogout);
}

}  // namespace quelmo::cli
