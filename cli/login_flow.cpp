/*
 * Logs the command line in to a coordination server, or checks the session already stored for one.
 * PerformLogin loads the stored session and drops it when it belongs to another server, then
 * settles the URL and control key. With no user name it asks the server who the stored token
 * belongs to (VerifySession). Otherwise it gets a password, registers or logs in through
 * Authenticate, which may prompt for a two-step code, and saves a fresh record with
 * StoreLoginResult. Both success paths write the session to opts.state_dir before returning it.
 */
#include "cli/login_flow.h"

#include <string>
#include <utility>

#include "buildinfo.h"
#include "cli/cli.h"
#include "cli/password_prompt.h"
#include "control/accounts/accounts.h"
#include "control/accounts/server_url.h"
#include "lib/format.h"
#include "lib/strings.h"
#include "lib/sys/sha256.h"

namespace quelmo::cli {

namespace {

// Shown only when the server demands a second factor, no --code was given, and input is a
// terminal.
constexpr char kMFAPrompt[] = "Two-step verification code (authenticator app or recovery code)";

std::string Trimmed(std::string_view s) { return std::string(lib::TrimSpace(s)); }

// Returns null when the error does not carry an accounts::APIError.
const accounts::APIError* AsAPIError(const lib::Error& err) { return err.As<accounts::APIError>(); }

// Passes when an invitation code is given or the server takes new accounts
// without one.
lib::Error CheckRegisterable(const lib::Context& ctx, accounts::Client& client,
                             std::string_view invite, std::string_view url) {
  // A blank or all-space invite counts as none. Any other invite skips the server check and is
  // left to the server to accept.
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

// Registers or logs in with a user name and password (and a two-step code
// when the account asks for one).
lib::Result<accounts::Session> Authenticate(const lib::Context& ctx, accounts::Client& client,
                                            std::string_view url, std::string_view password,
                                            const LoginRequest& opts) {
  if (opts.register_account) {
    if (lib::Error e = CheckRegisterable(ctx, client, opts.invite, url)) return {{}, e};
    return client.Register(ctx, opts.username, password, "", opts.invite);
  }
  const std::string label = SessionLabel(url);
  auto answer = client.LoginWithCode(ctx, opts.username, password, label, opts.code);
  const accounts::APIError* refused = AsAPIError(answer.err);
  // The first answer is returned as-is when a code was supplied, when the error is not an
  // APIError, or when the refusal is not for two-step verification.
  if (!opts.code.empty() || refused == nullptr || !refused->MFARequired) return answer;
  // Without a terminal there is no way to ask, so the caller is told to pass --code.
  if (!IsTerminal(*opts.input)) {
    return {{},
            lib::Error::New("this account uses two-step verification: pass --code with the "
                            "6-digit code from your authenticator app, or a recovery code")};
  }
  auto [code, prompt_err] = PromptPassword(*opts.input, *opts.output, kMFAPrompt);
  if (prompt_err) return {{}, prompt_err};
  // The second attempt's result, success or failure, is returned as-is; there is no third try.
  return client.LoginWithCode(ctx, opts.username, password, label, code);
}

// Asks the server who the stored session belongs to and refreshes the record;
// a session the server no longer accepts is deleted.
lib::Result<state::Session> VerifySession(const lib::Context& ctx, std::string_view url,
                                          state::Session record, const LoginRequest& opts) {
  // With no token there is nothing to verify, so the message lists both ways to log in.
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
  // Only a 401 counts as a session the server no longer accepts. Other errors return at the next
  // check and leave the stored record untouched.
  if (const accounts::APIError* refused = AsAPIError(err); refused && refused->Status == 401) {
    if (lib::Error forget_err = state::ForgetSession(opts.state_dir)) return {{}, forget_err};
    return {{},
            lib::Errorf("the stored session for %s is no longer valid (%v); it has been "
                        "removed — run `quelmo login --control-url=%s --username=<you>`",
                        url, err, url)};
  }
  if (err) return {{}, err};
  if (!account) {
    return {{}, lib::Error::New("the server returned no account for the stored session")};
  }
  // Account, admin flag and URL are refreshed from the server's answer and stored again.
  record.Account = account->Username;
  record.Admin = account->Admin;
  record.ControlURL = accounts::StoredURL(url);
  if (lib::Error store_err = state::StoreSession(opts.state_dir, record)) return {{}, store_err};
  return {std::move(record), {}};
}

// Stores a fresh record for the server's answer; earlier node keys are dropped.
lib::Result<state::Session> StoreLoginResult(const std::string& dir, std::string_view url,
                                             std::string_view control_key,
                                             const accounts::Session& answer) {
  state::Session record;
  record.ControlURL = accounts::StoredURL(url);
  // The key is trimmed before storing. The token and expiry come straight from the answer.
  record.ControlKey = Trimmed(control_key);
  record.Token = answer.Token;
  record.Expires = answer.Expires;
  if (answer.Account) {
    record.Account = answer.Account->Username;
    record.Admin = answer.Account->Admin;
  }
  if (lib::Error err = state::StoreSession(dir, record)) return {{}, err};
  return {std::move(record), {}};
}

}  // namespace

lib::Result<state::Session> PerformLogin(const lib::Context& ctx, const LoginRequest& opts) {
  auto [stored, load_err] = state::LoadSession(opts.state_dir);
  // A missing session is normal for a first login. Any other load failure stops the login.
  if (load_err && !load_err.Is(accounts::ErrNotLoggedIn())) return {{}, load_err};
  state::Session record = load_err ? state::Session{} : std::move(stored);
  const std::string flag_url = Trimmed(opts.control_url);
  // Another server's session is not used, nor its token sent anywhere.
  if (load_err || (opts.control_url_set && !flag_url.empty() &&
                   !accounts::SameServer(flag_url, record.ControlURL))) {
    record = state::Session{};
    record.ControlURL = flag_url;
  }

  // Precedence is the trimmed flag, then the stored record's URL, then the build default. With no
  // flag and a stored URL, the stored one is used.
  std::string url = flag_url;
  if (url.empty()) url = record.ControlURL;
  if (url.empty()) url = buildinfo::kDefaultControlURL;
  if (url.empty()) {
    return {{},
            lib::Error::New("no coordination server is known on this machine: pass "
                            "--control-url=https://your-control-server")};
  }
  std::string control_key = opts.control_key;
  // Only the default server has its key pinned: a different key is an error, and none given means
  // the bundled one. Other servers take the key as given.
  if (url == buildinfo::kDefaultControlURL) {
    if (!control_key.empty() && control_key != buildinfo::kOfficialControlKey) {
      return {
          {},
          lib::Error::New("the supplied control key differs from Quelmo's bundled official key")};
    }
    control_key = buildinfo::kOfficialControlKey;
  }

  // Without a user name no credentials are sent; the stored session is checked instead.
  if (opts.username.empty()) {
    if (opts.register_account) {
      return {{}, lib::Error::New("--register needs --username to name the account")};
    }
    return VerifySession(ctx, url, std::move(record), opts);
  }

  std::string password = opts.password;
  if (password.empty()) {
    auto [typed, err] = PromptPassword(*opts.input, *opts.output, "Password for " + opts.username);
    if (err) return {{}, err};
    password = std::move(typed);
  }
  // Given only when the password came from the flag. A prompted password never triggers it.
  if (opts.password_set && !opts.password.empty()) {
    // A warning only: a closed output has no one to tell.
    (void)opts.error_output->Write(
        "note: --password is visible to other users of this machine (process list) and is kept "
        "in your shell history; omit it to be prompted instead\n");
  }

  // The client starts without a token, since this is a fresh login.
  auto [client, client_err] = accounts::New(url, "");
  if (client_err) return {{}, client_err};
  auto [answer, err] = Authenticate(ctx, client, url, password, opts);
  if (err) return {{}, err};
  // A blank or all-space token is refused here, so nothing unusable is written to disk.
  if (lib::TrimSpace(answer.Token).empty()) {
    return {{}, lib::Error::New("the server returned no session token; nothing was stored")};
  }
  return StoreLoginResult(opts.state_dir, url, control_key, answer);
}

std::string SessionLabel(std::string_view url) {
  // The host name plus the first 8 hex digits of the URL's SHA-256, so sessions from one machine
  // to different servers get labels that differ by their URLs.
  return "quelmo on " + Hostname() + "/" + lib::sys::Sha256Hex(url).substr(0, 8);
}

}  // namespace quelmo::cli
