/*
 * Decides which credential an up request carries, and which server and pinned key it names.
 * AdoptAccount first refuses conflicting flags, then loads the stored session, treating "not
 * logged in" as an empty record. It logs in when a username is given. An auth key short-circuits
 * after the control key is resolved. Otherwise it settles the server URL, drops a session kept for
 * another server, resolves the key to pin, and may ask the server whether nodes need a credential.
 * It then mints a node key from the session through NodeKeyForAccount, or falls back to browser
 * approval.
 */
#include "cli/credentials.h"

#include <string>
#include <utility>

#include "cli/browser_approval.h"
#include "cli/login_flow.h"
#include "cli/pinning.h"
#include "control/accounts/accounts.h"
#include "control/accounts/server_url.h"
#include "ipn/state/session.h"
#include "lib/format.h"
#include "lib/strings.h"
#include "lib/time.h"

namespace quelmo::cli {

namespace {

std::string Trimmed(std::string_view s) { return std::string(lib::TrimSpace(s)); }

// The name the node goes by and its node keys are cached under.
std::string NodeName(std::string_view hostname_flag) {
  // Trimming makes a flag of only spaces count as unset, so Hostname() names the node; " build-01
  // " becomes "build-01".
  std::string name = Trimmed(hostname_flag);
  return name.empty() ? Hostname() : name;
}

// The server the node will talk to; the request names it when the daemon
// knows none.
std::string ServerURL(ipnserver::Config& config, const std::string& daemon_url,
                      const UpOptions& opts) {
  std::string url = config.ControlURL;
  if (url.empty()) url = daemon_url;
  if (url.empty()) url = opts.default_control_url;
  // The default is written into the config only when neither the config nor the daemon names a
  // server, so the request then tells the daemon which one to use.
  if (config.ControlURL.empty() && daemon_url.empty()) config.ControlURL = url;
  return url;
}

lib::Result<state::Session> LogIn(Env& e, const lib::Context& ctx, const state::Session& record,
                                  const std::string& daemon_url, const UpOptions& opts) {
  // The note is shown only when a stored token is about to be replaced by a login, not when
  // registering a new account. In JSON mode it goes to standard error.
  if (!record.Token.empty() && !opts.register_account) {
    // A note; a closed output has no one to tell.
    (void)(opts.json ? e.Stderr : e.Stdout)
        .Write(
            "quelmo: logging in to the account on the command line; the previously stored "
            "session is replaced\n");
  }
  LoginRequest login;
  login.control_url = Trimmed(opts.control_url);
  // With a stored URL, PerformLogin falls back to it by itself.
  if (login.control_url.empty() && record.ControlURL.empty()) login.control_url = daemon_url;
  // Setting this apart from the trimmed value lets PerformLogin tell an explicit --control-url
  // from an empty one.
  login.control_url_set = opts.IsSet("control-url");
  login.control_key = opts.control_key;
  login.username = opts.username;
  login.password = opts.password;
  login.password_set = opts.IsSet("password");
  login.register_account = opts.register_account;
  login.invite = opts.invite;
  login.state_dir = opts.state_dir;
  login.input = &e.Stdin;
  // The prompt must not end up in the JSON.
  login.output = opts.json ? &e.Stderr : &e.Stdout;
  login.error_output = &e.Stderr;
  return PerformLogin(ctx, login);
}

lib::Result<DeviceApproval> ApproveInBrowser(Env& e, const lib::Context& ctx,
                                             const ipnserver::Info& info, std::string_view url,
                                             std::string_view key, const UpOptions& opts) {
  // A key the daemon reports but that does not parse pins nothing either.
  if (key.empty() && DaemonPin(info).empty()) {
    // The server named in the refusal is the flag's URL, then the daemon's, then a generic phrase.
    std::string server = Trimmed(opts.control_url);
    if (server.empty()) server = Trimmed(info.ControlURL);
    if (server.empty()) server = "the coordination server";
    return {{},
            lib::Errorf("this machine has no coordination server key to pin, so approving it in "
                        "a browser would be for nothing: pass --control-key=<the key "
                        "quelmo-control printed>, or --trust-server-info to take the key %s "
                        "publishes for itself",
                        server)};
  }
  // The approval is bound to the daemon's trimmed machine key and to the node name.
  auto [approval, err] = DeviceAuthorization(e, ctx, url, Trimmed(info.MachineKey),
                                             NodeName(opts.hostname), opts.json, opts.clock);
  if (err) return {{}, err};
  // A note; a closed output has no one to tell.
  (void)(opts.json ? e.Stderr : e.Stdout)
      .Write("quelmo: approved; the daemon is registering this machine now\n");
  return {std::move(approval), {}};
}

}  // namespace

lib::Result<Adoption> AdoptAccount(Env& e, const lib::Context& ctx, const ipnserver::Info& info,
                                   bool needs_login, bool running, const UpOptions& opts,
                                   ipnserver::UpRequest request) {
  // Both checks run before the session is read or any request is made, so a conflicting command
  // fails without side effects.
  if (!opts.auth_key.empty() && (!opts.username.empty() || opts.register_account)) {
    return {{},
            lib::Error::New("--auth-key and --username name two different ways to join: pick one")};
  }
  if (opts.register_account && opts.username.empty()) {
    return {{}, lib::Error::New("--register needs --username to name the account")};
  }
  auto [stored, load_err] = state::LoadSession(opts.state_dir);
  // Any load error other than ErrNotLoggedIn ends the command. This includes a corrupt session
  // file, even when an auth key would not have used the session.
  if (load_err && !load_err.Is(accounts::ErrNotLoggedIn())) return {{}, load_err};
  state::Session record = load_err ? state::Session{} : std::move(stored);
  const std::string daemon_url = Trimmed(info.ControlURL);

  if (!opts.username.empty()) {
    auto [fresh, err] = LogIn(e, ctx, record, daemon_url, opts);
    if (err) return {{}, err};
    // A successful login replaces the loaded record for everything that follows.
    record = std::move(fresh);
  }

  ipnserver::Config& config = request.Config;
  if (!opts.auth_key.empty()) {
    const std::string url = ServerURL(config, daemon_url, opts);
    // An empty session is passed so no stored key takes part. The auth-key path returns with no
    // account name and leaves the session file untouched.
    auto [key, err] = ResolveControlKey(e, ctx, info, state::Session{}, url, opts);
    if (err) return {{}, err};
    config.ControlKey = std::move(key);
    return {{std::move(request), ""}, {}};
  }

  // The stored session's server is used only when the request names none.
  if (config.ControlURL.empty()) config.ControlURL = record.ControlURL;
  const std::string url = ServerURL(config, daemon_url, opts);
  // Another server's session is neither used nor its node keys sent to this one.
  if (!accounts::SameServer(record.ControlURL, url)) record = state::Session{};
  auto [key, key_err] = ResolveControlKey(e, ctx, info, record, url, opts);
  if (key_err) return {{}, key_err};
  const bool has_token = !record.Token.empty();
  // A newly resolved key is saved in the session only when the session holds a token and the key
  // differs from the stored one.
  if (!key.empty() && key != record.ControlKey && has_token) {
    record.ControlKey = key;
    if (lib::Error err = state::StoreSession(opts.state_dir, record)) return {{}, err};
  }
  config.ControlKey = key;
  std::string account = has_token ? record.Account : "";

  // With nothing asking for a login, no token, a node that is not running and a key that could be
  // pinned, the server is asked. A failed query counts as not needed.
  bool needed = needs_login || !opts.username.empty() || opts.register_account;
  if (!needed && !has_token && !running &&
      (opts.trust_server_info || !opts.control_key.empty() || !key.empty())) {
    auto [yes, err] = ServerNeedsNodeCredential(ctx, url);
    needed = !err && yes;
  }
  // When the daemon needs a login and neither a session nor login flags can supply one, a failed
  // server query counts as needed. For example, a 500 from server-info leads on to browser
  // approval.
  if (needed && needs_login && !has_token && opts.username.empty() && !opts.register_account) {
    auto [yes, err] = ServerNeedsNodeCredential(ctx, url);
    needed = err || yes;
  }
  if (!needed) return {{std::move(request), std::move(account)}, {}};

  // Passing needs_login as fresh makes a node the daemon wants logged in get a newly minted key
  // instead of the cached one.
  if (has_token) {
    auto [credential, err] =
        NodeKeyForAccount(ctx, record, opts.state_dir, opts.hostname, /*fresh=*/needs_login);
    if (err) return {{}, err};
    config.AuthKey = std::move(credential);
  } else {
    auto [approval, err] = ApproveInBrowser(e, ctx, info, url, key, opts);
    if (err) return {{}, err};
    config.AuthKey = std::move(approval.credential);
    // In browser approval, the approver is named as the account.
    account = std::move(approval.approver);
  }
  return {{std::move(request), std::move(account)}, {}};
}

lib::Result<std::string> NodeKeyForAccount(const lib::Context& ctx, state::Session& record,
                                           const std::string& state_dir, std::string_view hostname,
                                           bool fresh) {
  const std::string name = NodeName(hostname);
  // A cached key is reused only when not fresh and only when its value is not blank; a key of only
  // spaces is minted anew.
  if (!fresh) {
    auto cached = record.NodeKeys.find(name);
    if (cached != record.NodeKeys.end() && !lib::TrimSpace(cached->second.Value).empty()) {
      return {cached->second.Value, {}};
    }
  }
  auto [client, client_err] = accounts::New(record.ControlURL, record.Token);
  if (client_err) return {{}, lib::Errorf("minting a node key for %s: %w", name, client_err)};
  // The key is single-use, not ephemeral and preauthorized, and its description is the node name.
  auto [minted, err] = client.CreateNodeKey(ctx, name, /*reusable=*/false, /*ephemeral=*/false,
                                            /*preauthorized=*/true, std::nullopt, {});
  // A 401 means the session token is no longer accepted, so the message points the user to `quelmo
  // login` instead of wrapping the error.
  if (const auto* refused = err.As<accounts::APIError>(); refused && refused->Status == 401) {
    return {{},
            lib::Errorf("the stored session for %s is no longer valid (%v); run `quelmo login` "
                        "again",
                        record.ControlURL, err)};
  }
  if (err) return {{}, lib::Errorf("minting a node key for %s: %w", name, err)};
  if (lib::TrimSpace(minted.Value).empty()) {
    return {{}, lib::Error::New("the coordination server returned an empty node key")};
  }
  // The new key is cached under the node name with the current time. A failed write returns an
  // error even though a key was minted.
  record.NodeKeys[name] = state::SessionNodeKey{minted.Value, lib::Time::Now()};
  if (lib::Error store_err = state::StoreSession(state_dir, record)) return {{}, store_err};
  return {std::move(minted.Value), {}};
}

lib::Result<bool> ServerNeedsNodeCredential(const lib::Context& ctx, std::string_view url) {
  // A blank URL gives "not needed" without a request.
  if (lib::TrimSpace(url).empty()) return {false, {}};
  auto [client, client_err] = accounts::New(url, "");
  if (client_err) return {false, client_err};
  auto [info, err] = client.ServerInfo(ctx);
  if (err) return {false, err};
  return {info.NodeAuthRequired, {}};
}

}  // namespace quelmo::cli
