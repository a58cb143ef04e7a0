#include "cli/auth.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "buildinfo.h"
#include "cli/commands.h"
#include "cli/password_prompt.h"
#include "control/accounts/accounts.h"
#include "control/accounts/server_url.h"
#include "ipn/state/default_dir.h"
#include "ipn/state/session.h"
#include "lib/format.h"
#include "lib/strings.h"
#include "lib/sys/sha256.h"

namespace quelmo::cli {

namespace {

std::string loginLongHelp() {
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

constexpr char kMFAPrompt[] = "Two-step verification code (authenticator app or recovery code)";

std::string trimmed(std::string_view s) { return std::string(lib::TrimSpace(s)); }

const accounts::APIError* apiError(const lib::Error& err) { return err.As<accounts::APIError>(); }

// Registers or logs in with a user name and password (and a two-step code
// when the account asks for one).
lib::Result<accounts::Session> authenticate(const lib::Context& ctx, accounts::Client& client,
                                            std::string_view url, std::string_view password,
                                            const loginOptions& opts) {
  if (opts.registerAccount) {
    if (lib::Error e = checkRegisterable(ctx, client, opts.invite, url)) return {{}, e};
    return client.Register(ctx, opts.username, password, "", opts.invite);
  }
  const std::string label = sessionLabel(url);
  auto answer = client.LoginWithCode(ctx, opts.username, password, label, opts.code);
  const accounts::APIError* refused = apiError(answer.err);
  if (!opts.code.empty() || refused == nullptr || !refused->MFARequired) return answer;
  if (!isTerminal(*opts.input)) {
    return {{},
            lib::Error::New("this account uses two-step verification: pass --code with the "
                            "6-digit code from your authenticator app, or a recovery code")};
  }
  auto [code, prompt_err] = promptPassword(*opts.input, *opts.output, kMFAPrompt);
  if (prompt_err) return {{}, prompt_err};
  return client.LoginWithCode(ctx, opts.username, password, label, code);
}

}  // namespace

lib::Result<state::Session> performLogin(env& e, const lib::Context& ctx,
                                         const loginOptions& opts) {
  auto [stored, load_err] = state::LoadSession(opts.stateDir);
  if (load_err && !load_err.Is(accounts::ErrNotLoggedIn())) return {{}, load_err};
  state::Session record = load_err ? state::Session{} : std::move(stored);
  const std::string flag_url = trimmed(opts.controlURL);
  // Another server's session is not used, nor its token sent anywhere.
  if (load_err || (opts.controlURLSet && !flag_url.empty() &&
                   !accounts::SameServer(flag_url, record.ControlURL))) {
    record = state::Session{};
    record.ControlURL = flag_url;
  }

  std::string url = flag_url;
  if (url.empty()) url = record.ControlURL;
  if (url.empty()) url = buildinfo::kDefaultControlURL;
  if (url.empty()) {
    return {{},
            lib::Error::New("no coordination server is known on this machine: pass "
                            "--control-url=https://your-control-server")};
  }
  std::string control_key = opts.controlKey;
  if (url == buildinfo::kDefaultControlURL) {
    if (!control_key.empty() && control_key != buildinfo::kOfficialControlKey) {
      return {
          {},
          lib::Error::New("the supplied control key differs from Quelmo's bundled official key")};
    }
    control_key = buildinfo::kOfficialControlKey;
  }

  if (opts.username.empty()) {
    if (opts.registerAccount) {
      return {{}, lib::Error::New("--register needs --username to name the account")};
    }
    return verifySession(e, ctx, url, std::move(record), opts);
  }

  std::string password = opts.password;
  if (password.empty()) {
    auto [typed, err] = promptPassword(*opts.input, *opts.output, "Password for " + opts.username);
    if (err) return {{}, err};
    password = std::move(typed);
  }
  if (opts.passwordSet && !opts.password.empty()) {
    (void)opts.errorOutput->Write(
        "note: --password is visible to other users of this machine (process list) and is kept "
        "in your shell history; omit it to be prompted instead\n");
  }

  auto [client, client_err] = accounts::New(url, "");
  if (client_err) return {{}, client_err};
  auto [answer, err] = authenticate(ctx, client, url, password, opts);
  if (err) return {{}, err};
  if (lib::TrimSpace(answer.Token).empty()) {
    return {{}, lib::Error::New("the server returned no session token; nothing was stored")};
  }
  return storeLoginResult(opts.stateDir, url, control_key, answer);
}

lib::Error checkRegisterable(const lib::Context& ctx, accounts::Client& client,
                             std::string_view invite, std::string_view url) {
  if (!lib::TrimSpace(invite).empty()) return {};
  auto [info, err] = client.ServerInfo(ctx);
  if (err) return lib::Errorf("asking %s whether it accepts new accounts: %w", url, err);
  if (info.InviteRequired) {
    return lib::Errorf(
        "%s only accepts invited accounts: ask an existing user for an invitation "
        "code and pass --invite=<code>",
        url);
  }
  return {};
}

lib::Result<state::Session> verifySession(env& e, const lib::Context& ctx, std::string_view url,
                                          state::Session record, const loginOptions& opts) {
  if (record.Token.empty()) {
    return {{},
            lib::Errorf("not logged in to %s: run `quelmo login --control-url=%s "
                        "--username=<you>` (add --register to create an account), or run "
                        "`quelmo up` to approve this machine from a browser instead",
                        url, url)};
  }
  auto [client, client_err] = accounts::New(url, record.Token);
  if (client_err) return {{}, client_err};
  auto [account, err] = client.Me(ctx);
  if (const accounts::APIError* refused = apiError(err); refused && refused->Status == 401) {
    if (lib::Error forget_err = state::ForgetSession(opts.stateDir)) return {{}, forget_err};
    return {{},
            lib::Errorf("the stored session for %s is no longer valid (%v); it has been "
                        "removed — run `quelmo login --control-url=%s --username=<you>`",
                        url, err, url)};
  }
  if (err) return {{}, err};
  if (!account) {
    return {{}, lib::Error::New("the server returned no account for the stored session")};
  }
  record.Account = account->Username;
  record.Admin = account->Admin;
  record.ControlURL = accounts::StoredURL(url);
  if (lib::Error store_err = state::StoreSession(opts.stateDir, record)) return {{}, store_err};
  return {std::move(record), {}};
}

lib::Result<state::Session> storeLoginResult(const std::string& dir, std::string_view url,
                                             std::string_view control_key,
                                             const accounts::Session& answer) {
  state::Session record;
  record.ControlURL = accounts::StoredURL(url);
  record.ControlKey = trimmed(control_key);
  record.Token = answer.Token;
  record.Expires = answer.Expires;
  if (answer.Account) {
    record.Account = answer.Account->Username;
    record.Admin = answer.Account->Admin;
  }
  if (lib::Error err = state::StoreSession(dir, record)) return {{}, err};
  return {std::move(record), {}};
}

std::string sessionLabel(std::string_view url) {
  return "quelmo on " + hostname() + "/" + lib::sys::Sha256Hex(url).substr(0, 8);
}

loginResult newLoginResult(const state::Session& session, std::string_view dir) {
  return loginResult{session.ControlURL, session.Account,        session.Admin,
                     session.Expires,    !session.Token.empty(), state::SessionPath(dir)};
}

void printLoginResult(lib::Writer& w, const state::Session& session, std::string_view dir) {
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
  (void)w.Write(out);
}

void printLogoutResult(env& e, const logoutResult& result) {
  e.printf("quelmo: logged out; run `quelmo login` and `quelmo up` to rejoin the ovrelnet\n");
  if (result.Account.empty()) {
    e.printf("  forgot locally:  session token\n");
  } else {
    e.printf("  forgot locally:  session for %s\n", result.Account);
  }
  e.printf("  forgot locally:  the node key this machine joined with\n");
  e.printf(
      "  kept on server:  the machine record — an administrator can still see and revoke it\n");
  if (result.SessionEnded) {
    e.printf("  ended on server: the session token no longer works anywhere\n");
  }
}

namespace {

lib::Error runLogin(env& e, const lib::Context& ctx, const loginOptions& flags,
                    const std::vector<std::string>& args) {
  if (lib::Error err = noArguments("login", args)) return err;
  loginOptions opts = flags;
  opts.controlURLSet = flags.flags->IsSet("control-url");
  opts.passwordSet = flags.flags->IsSet("password");
  opts.input = &e.Stdin;
  // Standard output carries only the JSON when it is asked for.
  opts.output = opts.json ? &e.Stderr : &e.Stdout;
  opts.errorOutput = &e.Stderr;
  auto [session, err] = performLogin(e, ctx, opts);
  if (err) return err;
  if (opts.json) return e.printJSON(newLoginResult(session, opts.stateDir));
  printLoginResult(e.Stdout, session, opts.stateDir);
  return {};
}

struct logoutOptions {
  std::string socket;
  std::string stateDir;
  bool json = false;
};

lib::Error runLogout(env& e, const lib::Context& ctx, const logoutOptions& o,
                     const std::vector<std::string>& args) {
  if (lib::Error err = noArguments("logout", args)) return err;
  const std::string& dir = o.stateDir;
  const bool json = o.json;
  auto [daemon, client_err] = e.client(o.socket);
  if (client_err) return client_err;
  // A file that cannot be loaded is neither used nor deleted.
  auto [session, load_err] = state::LoadSession(dir);
  const bool have_session = !load_err;

  if (!json) {
    e.printf(
        "WARNING: logging out expires this node's key on the coordination server.\n"
        "Peers will stop seeing this node, and it will not be reachable until it\n"
        "registers again with `quelmo login` followed by `quelmo up`.\n"
        "\n");
  }
  if (lib::Error err = daemon.Logout(ctx)) return err;

  lib::Error end_err;
  const bool had_token = have_session && !session.Token.empty();
  if (had_token) {
    auto [account_client, err] = accounts::New(session.ControlURL, session.Token);
    end_err = err ? err : account_client.Logout(ctx);
  }
  lib::Error forget_err;
  // Without a session file there may still be a temporary copy of one.
  forget_err = have_session ? state::ForgetSession(dir) : state::RemoveSessionTemporaries(dir);

  logoutResult result;
  result.Account = have_session ? session.Account : "";
  result.SessionEnded = had_token && !end_err;
  result.SessionFile = state::SessionPath(dir);
  if (json) {
    if (lib::Error err = e.printJSON(result)) return err;
  } else {
    printLogoutResult(e, result);
  }
  if (forget_err) return forget_err;
  if (end_err) {
    (void)e.Stderr.Write(lib::Textf(
        "quelmo: the session could not be ended on the coordination server (%v); the local token "
        "has been deleted, so no further command will use it\n",
        end_err));
  }
  return {};
}

}  // namespace

CommandPtr newLoginCommand(env& e) {
  auto o = std::make_shared<loginOptions>();
  auto fs = e.newFlagSet("quelmo login");
  fs->StringVar(o->controlURL, "control-url", "",
                std::string("`url` of the coordination server, e.g. ") + kExampleControlURL);
  fs->StringVar(o->controlKey, "control-key", "",
                "public `key` of the coordination server to remember and pin (controlkey:...); "
                "normally taken from --trust-server-info on `quelmo up`");
  fs->StringVar(o->username, "username", "", "`name` of the account to log in as");
  fs->StringVar(o->password, "password", "",
                "`password` of the account (omit to be prompted without echoing; a password on "
                "the command line is visible to other users of this machine)");
  fs->StringVar(o->code, "code", "",
                "two-step verification `code` (6 digits from the authenticator app, or a "
                "recovery code) for an account that uses one; omit to be prompted");
  fs->BoolVar(o->registerAccount, "register", false,
              "create the account instead of logging in to an existing one");
  fs->StringVar(o->invite, "invite", "",
                "invitation `code`, when the server only lets invited people register");
  fs->StringVar(o->stateDir, "statedir", state::DefaultDir(),
                "`directory` holding this node's state; the session is stored here");
  fs->BoolVar(o->json, "json", false,
              "print the session and the account it belongs to as JSON instead of a table");
  return newCommand(e,
                    {.name = "login",
                     .usage = "quelmo login [flags]",
                     .shortHelp = "Log in to a Quelmo account and remember the session.",
                     .longHelp = loginLongHelp()},
                    fs, o, runLogin);
}

CommandPtr newLogoutCommand(env& e) {
  auto o = std::make_shared<logoutOptions>();
  auto fs = e.newFlagSet("quelmo logout");
  e.addSocketFlag(*fs, o->socket);
  fs->StringVar(o->stateDir, "statedir", state::DefaultDir(),
                "`directory` holding this node's state; the stored session is removed from here");
  fs->BoolVar(o->json, "json", false, "print the result as JSON instead of a table");
  return newCommand(
      e,
      {.name = "logout",
       .usage = "quelmo logout [flags]",
       .shortHelp = "End the account session, forget the node key, and leave the ovrelnet.",
       .longHelp = kLogoutLongHelp},
      fs, o, runLogout);
}

}  // namespace quelmo::cli
