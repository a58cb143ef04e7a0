/*
 * Implements the `up` and `down` commands on top of the local daemon client. `up` checks its flags
 * locally, reads the daemon's prefs, info and status, merges only the explicitly given flags into
 * those prefs, and builds an UpRequest from them. A node with a saved registration and no account
 * flags takes a quick path: the request goes straight to the daemon. Any other node goes through
 * AdoptAccount first. Either way WaitForRunning polls until Running, and the result is printed as
 * JSON or as a summary. `down` stops the tunnel and reports the state the daemon then shows.
 */
#include "cli/up.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "buildinfo.h"
#include "cli/commands.h"
#include "cli/credentials.h"
#include "cli/display.h"
#include "cli/exit_choice.h"
#include "ipn/state/default_dir.h"
#include "lib/format.h"
#include "lib/strings.h"
#include "lib/url.h"
#include "lib/utf8.h"
#include "types/ipn/prefixes.h"

namespace quelmo::cli {

namespace {

// Built at run time rather than as a constant because it splices in the host of the built-in
// control URL and the example URL. The first piece is wrapped in std::string so that every
// following `+` concatenates onto a string and not onto a bare char array.
std::string UpLongHelp() {
  return std::string(
             "Flags are merged into the node's current preferences, so a node that is\n"
             "already up can be reconfigured without losing what an earlier run set.\n"
             "\n"
             "If this machine has a stored session from \"quelmo login\", up uses it: it mints\n"
             "a node key for this machine and hands it to the daemon, so the key never has to\n"
             "appear on a command line or in a terminal. Pass --username (with --password) to\n"
             "log in and join in one command, or --register to create the account first.\n"
             "\n"
             "A machine that has never logged in is not a dead end, and does not need a\n"
             "password typed into it: up asks the coordination server for a device code,\n"
             "prints a URL, and waits. Open that URL on any device with a browser, sign in to\n"
             "your Quelmo account, check that the page describes this machine, and approve it;\n"
             "the command then continues by itself. Nothing about your account is stored on\n"
             "this machine, which is what makes it usable over ssh and in a provisioning\n"
             "script.\n"
             "\n"
             "By default, up connects to ") +
         URLHost(buildinfo::kDefaultControlURL) +
         " and pins its bundled public key.\n"
         "For a self-hosted coordination server, pass --control-url and its public key,\n"
         "or use --trust-server-info once after checking that key with the operator.\n"
         "\n"
         "The command returns once the node reports Running, so a script that follows it\n"
         "can use the ovrelnet immediately.\n"
         "\n"
         "EXAMPLES\n"
         "  # The whole flow on a new machine: log in, then join. One command.\n"
         "  quelmo up --username=alice\n"
         "\n"
         "  # On a server with no browser and no account on it: approve from elsewhere.\n"
         "  quelmo up\n"
         "\n"
         "  # After \"quelmo login\", joining needs no coordination flags at all.\n"
         "  quelmo up\n"
         "\n"
         "  # Register using an invitation and join in one go.\n"
         "  quelmo up --register --username=alice --invite=<code>\n"
         "\n"
         "  # An account that is not yours: an operator hands you a key instead.\n"
         "  quelmo up --control-url=" +
         kExampleControlURL +
         " --control-key=controlkey:... --auth-key=quelmokey-...\n"
         "\n"
         "  # Offer a subnet to the ovrelnet and use another node as the exit node.\n"
         "  quelmo up --advertise-routes=10.0.0.0/8 --exit-node=gateway";
}

// A plain constant, unlike up's help, because nothing in it depends on build values.
constexpr char kDownLongHelp[] =
    "The node keeps its address, its name and its registration on the\n"
    "coordination server, so peers keep seeing it as an offline machine rather than\n"
    "as a node that disappeared. Use \"quelmo logout\" to give the identity up.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo down\n"
    "  quelmo down --json | jq .BackendState";

// WaitForRunning sleeps the smaller of this and the time left. With a 300ms timeout it reads at
// about 0ms, sleeps 200ms, reads at 200ms, sleeps 100ms, and reads at 300ms, where the deadline
// has passed and the wait ends.
constexpr lib::Duration kStatusPollEvery = std::chrono::milliseconds(200);

// Whether a node has to register before it can run.
bool NeedsLogin(const ipn::Status& st) {
  // An empty state counts as needing login. So does a Stopped node with neither a Self entry nor
  // any address, which is a stopped node that never got an identity. RunUp passes this to
  // AdoptAccount and also uses it to decide whether saved prefs count as a registration.
  const ipn::BackendState& state = st.BackendState;
  return state.empty() || state == ipn::kNeedsLogin ||
         (state == ipn::kStopped && !st.Self && st.OvrelIPs.empty());
}

bool IsRunning(const ipn::Status& st) {
  // Starting counts as running as well, so a node already on its way up is reported to
  // AdoptAccount as running.
  return st.BackendState == ipn::kRunning || st.BackendState == ipn::kStarting;
}

// Merges exactly the flags that were given into the daemon's preferences.
lib::Error MergeFlags(const lib::Context& ctx, const ipnserver::Client& client,
                      const UpOptions& opts, ipn::Prefs& prefs) {
  // Each flag overwrites its pref only when it was on the command line; every other member keeps
  // the value the daemon returned. That is what lets a repeated `up` reconfigure a node without
  // resetting it.
  if (opts.IsSet("control-url")) prefs.ControlURL = opts.control_url;
  if (opts.IsSet("hostname")) prefs.Hostname = opts.hostname;
  if (opts.IsSet("advertise-routes")) {
    // A parse error returns here, before any request is built, so an invalid route never reaches
    // the daemon.
    auto [routes, err] = ipn::ParsePrefixes(opts.advertise_routes);
    if (err) return err;
    prefs.AdvertiseRoutes = std::move(routes.list);
  }
  if (opts.IsSet("advertise-exit-node")) prefs.AdvertiseExitNode = opts.advertise_exit_node;
  if (opts.IsSet("accept-routes")) prefs.AcceptRoutes = opts.accept_routes;
  if (opts.IsSet("shields-up")) prefs.ShieldsUp = opts.shields_up;
  if (opts.IsSet("exit-node")) {
    // ApplyExitNode is given the context and the client, so it can look the choice up against the
    // daemon. Its error ends the merge before WantRunning is set.
    if (lib::Error err = ApplyExitNode(ctx, client, prefs, opts.exit_node)) return err;
  }
  // Set whatever flags were given: every `up` asks the node to run and clears an earlier logout.
  prefs.WantRunning = true;
  prefs.LoggedOut = false;
  // Validity is checked last so that it sees the fully merged prefs, not the daemon's old ones.
  return ipn::CheckValidity(&prefs);
}

// Config members are filled only for flags that were given, so an unset flag leaves the choice to
// the daemon. `--tun=auto` is never sent, because it means the same as sending nothing. The cast
// to uint16_t cannot truncate, because RunUp has already refused ports above 65535.
ipnserver::UpRequest NewUpRequest(ipn::Prefs prefs, const UpOptions& opts) {
  ipnserver::UpRequest req;
  req.Prefs = std::move(prefs);
  if (opts.IsSet("control-url")) req.Config.ControlURL = opts.control_url;
  if (opts.IsSet("control-key")) req.Config.ControlKey = opts.control_key;
  if (opts.IsSet("auth-key")) req.Config.AuthKey = opts.auth_key;
  if (opts.IsSet("tun") && opts.tun != "auto") req.Config.TUNMode = opts.tun;
  if (opts.IsSet("port")) req.Config.Port = static_cast<uint16_t>(opts.port);
  return req;
}

// Hands the request to the daemon. A daemon that quotes the credential back in
// its refusal must not get it printed.
lib::Error SendUp(const lib::Context& ctx, const ipnserver::Client& client,
                  const ipnserver::UpRequest& req) {
  lib::Error err = client.Up(ctx, req);
  // Success returns untouched; only a refusal needs its text checked.
  if (!err) return err;
  // Any occurrence of the auth key in the refusal text is redacted. When redaction changed
  // nothing, the original error is returned as it came. Otherwise the redacted text wraps the
  // original, so callers can still match the cause with Is().
  std::string text = lib::Redact(err.message(), {{req.Config.AuthKey}});
  return text == err.message() ? err : lib::Error::Wrap(std::move(text), err);
}

bool AccountFlagsGiven(const UpOptions& opts) {
  // Any of these flags means the user asked for account handling, so RunUp skips the quick path
  // even for a registered node.
  for (const char* flag :
       {"control-url", "control-key", "auth-key", "username", "register", "trust-server-info"}) {
    if (opts.IsSet(flag)) return true;
  }
  return false;
}

// For example, a 200ms timeout with the node Starting and health ["no route to relay", "DNS off"]
// gives "... within 200ms (it is Starting); health: no route to relay; DNS off". The stopped-node
// hint is added only when there are no health messages to show.
lib::Error TimeoutError(const ipn::Status& st, lib::Duration timeout) {
  std::string text = lib::Textf("the node did not reach Running within %s (it is %s)",
                                lib::FormatDuration(timeout), st.BackendState.String());
  if (!st.Health.empty()) {
    text += "; health: ";
    for (size_t i = 0; i < st.Health.size(); i++) {
      if (i > 0) text += "; ";
      text += st.Health[i];
    }
  } else if (st.BackendState == ipn::kStopped) {
    text +=
        "; the daemon accepted the request but left the node stopped, so it never started: "
        "check the quelmod log";
  }
  return lib::Error::New(std::move(text));
}

struct DownOptions {
  std::string socket;
  bool json = false;
};

lib::Error RunDown(Env& e, const lib::Context& ctx, const DownOptions& o,
                   const std::vector<std::string>& args) {
  const bool json = o.json;
  // The socket flag chooses which daemon to talk to; a bad address fails here, before any request
  // is sent.
  auto [client, client_err] = e.DaemonClient(o.socket);
  if (client_err) return client_err;
  // Down is sent before the status read, and a failed down returns without reading the status.
  if (lib::Error err = client.Down(ctx)) return err;
  // The status is read after down, so the printed state is whatever down left.
  auto [st, err] = client.Status(ctx);
  if (err) return err;
  if (json) return e.PrintJSON(st);
  e.Printf("quelmo: node is %s (still registered)\n", st.BackendState.String());
  return {};
}

}  // namespace

std::string URLHost(std::string_view url) {
  // A text that does not parse as a URL comes back unchanged, so the help still prints something
  // for an odd build value.
  auto [parsed, err] = lib::ParseURL(url);
  return err ? std::string(url) : parsed.Hostname();
}

// The data planes --tun may ask for.
const std::vector<std::string> kTUNModes = {"auto", "tun", "userspace"};

lib::Error CheckTUNMode(std::string_view mode) {
  // The match is exact and case-sensitive: "TUN" and the empty string are both refused.
  if (std::find(kTUNModes.begin(), kTUNModes.end(), mode) != kTUNModes.end()) return {};
  return lib::Errorf("--tun must be auto, tun or userspace, got %q", mode);
}

// Marks the wait that ended because the node needs to log in, which `up` can still
// fix by adopting the account.
const lib::Error& ErrNeedsLogin() {
  // A single static instance, so the error WaitForRunning wraps and the Is() check in RunUp refer
  // to the same sentinel.
  static const lib::Error e = lib::Error::New("node needs login");
  return e;
}

lib::Result<std::optional<ipn::Status>> WaitForRunning(const lib::Context& ctx,
                                                       const ipnserver::Client& client,
                                                       lib::Duration timeout) {
  // The saturating add keeps a very large --timeout from overflowing the time point.
  const lib::Clock::time_point deadline = lib::AddSaturating(lib::Clock::now(), timeout);
  // Each read is bounded too: a daemon that stalls mid-answer must not outlast --timeout.
  const lib::Context bounded =
      timeout > lib::Duration::zero() ? lib::WithDeadline(ctx, deadline) : ctx;
  // Set only after a sleep. A deadline error on the very first read therefore has no earlier
  // status to report and is returned as a plain error.
  std::optional<ipn::Status> last;
  for (;;) {
    auto [st, err] = client.Status(bounded);
    // A deadline error counts as the timeout only when a status was read before and the caller's
    // own context is still live. If the caller cancelled, its error is returned instead.
    if (err && last && !ctx.Err() && err.Is(lib::ErrDeadlineExceeded())) {
      return TimeoutError(*last, timeout);
    }
    if (err) return err;
    // The message wraps ErrNeedsLogin so that RunUp can recognise this end and adopt an account.
    if (st.BackendState == ipn::kNeedsLogin) {
      return lib::Error::Wrap(
          "this node needs to log in before it can run: run `quelmo login`, "
          "or pass --auth-key if the coordination server requires one",
          ErrNeedsLogin());
    }
    if (st.BackendState == ipn::kNeedsMachineAuth) {
      return lib::Error::New(
          "this machine is waiting for an administrator to approve it in "
          "the coordination server's admin page");
    }
    // The only way out with a status; every other exit is an error alone.
    if (st.BackendState == ipn::kRunning) return {std::move(st), {}};
    const lib::Clock::time_point now = lib::Clock::now();
    // Checked only after the state checks, so a zero timeout still reads once and reports that
    // read.
    if (now >= deadline) {
      return TimeoutError(st, timeout);
    }
    const auto left = std::chrono::duration_cast<lib::Duration>(deadline - now);
    // The sleep goes through the context, so cancelling the caller ends the wait at once.
    if (lib::Error err = ctx.Sleep(std::min(kStatusPollEvery, left))) return err;
    last = std::move(st);
  }
}

void PrintNodeSummary(Env& e, const ipn::Status& st) {
  // "(unknown)" when the status has no Self entry, "(unnamed)" when Self has an empty display
  // name.
  std::string name = "(unknown)";
  if (st.Self) {
    name = st.Self->DisplayName();
    if (name.empty()) name = "(unnamed)";
  }
  e.Printf("  node:      %s\n", name);
  e.Printf("  addresses: %s\n", FormatAddrs(st.OvrelIPs));
  // The ovrelnet and ridavize lines appear only when there is a value to show. Each health message
  // gets a line of its own.
  if (st.CurrentOvrelnet && !st.CurrentOvrelnet->Name.empty()) {
    e.Printf("  ovrelnet:   %s\n", st.CurrentOvrelnet->Name);
  }
  if (!st.RidavIZESuffix.empty()) {
    e.Printf("  ridavize:  %s\n", st.RidavIZESuffix);
  }
  for (const std::string& message : st.Health) {
    e.Printf("  health:    %s\n", message);
  }
}

lib::Error RunUp(Env& e, const lib::Context& ctx, const UpOptions& opts,
                 const std::vector<std::string>& args) {
  // Every local check comes before the daemon client is made, so a bad flag sends nothing.
  if (lib::Error err = CheckTUNMode(opts.tun)) return err;
  // An unsigned port cannot be negative, so only the upper bound is checked here.
  if (opts.port > 65535)
    return lib::Errorf("--port must be between 1 and 65535, got %d", opts.port);
  // It would reach the daemon rewritten, a different key than the one given.
  if (!lib::ValidUTF8(opts.auth_key)) {
    return lib::Error::New("--auth-key is not valid UTF-8; nothing was sent");
  }

  auto [client, client_err] = e.DaemonClient(opts.socket);
  if (client_err) return client_err;
  // Prefs, info and status are read in that order, and any failure ends the command before an up
  // is sent.
  auto [prefs, prefs_err] = client.Prefs(ctx);
  if (prefs_err) return prefs_err;
  auto [info, info_err] = client.Info(ctx);
  if (info_err) return info_err;
  auto [initial, status_err] = client.Status(ctx);
  if (status_err) return status_err;
  // Both flags come from the status before the up, and they describe the node as it was found.
  const bool needs_login = NeedsLogin(initial);
  const bool running = IsRunning(initial);

  // The merged prefs move into the request, so `prefs` must not be used after the next line.
  if (lib::Error err = MergeFlags(ctx, client, opts, prefs)) return err;
  ipnserver::UpRequest req = NewUpRequest(std::move(prefs), opts);

  // The node counts as registered when the daemon holds a saved registration. It also counts when
  // it holds saved prefs for a state dir other than the one given, unless the status shows the
  // node needs login.
  const bool registered = info.HasSavedRegistration ||
                          (info.HasSavedPrefs && info.StateDir != opts.state_dir && !needs_login);
  std::string account;
  std::optional<ipn::Status> final_status;
  // Quick path: send the request as it is and skip account handling.
  if (registered && !AccountFlagsGiven(opts)) {
    if (lib::Error err = SendUp(ctx, client, req)) return err;
    auto [st, wait_err] = WaitForRunning(ctx, client, opts.timeout);
    // When the wait ends needing login, the account is adopted once and the wait is retried.
    // AdoptAccount is told the node needs login and is not running, since that is the node's state
    // now. A second needs-login error is returned as it is, and the account from this adoption is
    // not printed.
    if (wait_err.Is(ErrNeedsLogin())) {
      auto [adopted, adopt_err] =
          AdoptAccount(e, ctx, info, /*needs_login=*/true, /*running=*/false, opts, req);
      if (adopt_err) return adopt_err;
      if (lib::Error err = SendUp(ctx, client, adopted.request)) return err;
      auto retried = WaitForRunning(ctx, client, opts.timeout);
      // The retry's outcome replaces the first wait's status and error, so the check below sees
      // only the retry.
      st = std::move(retried.value);
      wait_err = retried.err;
    }
    if (wait_err) return wait_err;
    final_status = std::move(st);
  } else {
    // Account path; the account it names is kept so the summary can print it.
    auto [adopted, adopt_err] = AdoptAccount(e, ctx, info, needs_login, running, opts, req);
    if (adopt_err) return adopt_err;
    if (lib::Error err = SendUp(ctx, client, adopted.request)) return err;
    auto [st, wait_err] = WaitForRunning(ctx, client, opts.timeout);
    if (wait_err) return wait_err;
    final_status = std::move(st);
    account = std::move(adopted.account);
  }

  // Every path that reaches here has set final_status. With --json, the status alone is the
  // output.
  if (opts.json) return e.PrintJSON(*final_status);
  e.Printf("quelmo: node is %s\n", final_status->BackendState.String());
  // Only the account path ever sets `account`, so the quick path prints no account line.
  if (!account.empty()) e.Printf("  account:   %s\n", account);
  PrintNodeSummary(e, *final_status);
  return {};
}

// The options live in a shared_ptr, and each flag is bound to one of its fields. Flag defaults
// repeat the UpOptions initialisers.
CommandPtr NewUpCommand(Env& e) {
  auto o = std::make_shared<UpOptions>();
  auto fs = e.NewFlagSet("quelmo up");
  e.AddSocketFlag(*fs, o->socket);
  fs->StringVar(o->state_dir, "statedir", state::DefaultDir(),
                "`directory` holding this node's state; used to locate the daemon's "
                "socket, the stored session and the node key");
  fs->StringVar(o->control_url, "control-url", "",
                std::string("`url` of the coordination server (default: ") +
                    buildinfo::kDefaultControlURL + ")");
  fs->StringVar(o->control_key, "control-key", "",
                "public `key` of the coordination server, as printed when it starts "
                "(controlkey:...)");
  fs->BoolVar(o->trust_server_info, "trust-server-info", false,
              "ask the coordination server for its control key and pin it; this is the only "
              "way the key is accepted from the server itself, so it is a flag and not a "
              "default");
  fs->StringVar(o->auth_key, "auth-key", "",
                "`credential` to register with, if the coordination server requires "
                "one (never printed)");
  fs->StringVar(o->username, "username", "",
                "account to log in as before joining; a shorthand for `quelmo login` "
                "followed by `quelmo up`");
  fs->StringVar(o->password, "password", "",
                "`password` for --username (omit to be prompted without echoing; a "
                "password on the command line is visible to other users of this "
                "machine)");
  fs->BoolVar(o->register_account, "register", false,
              "create the account named by --username instead of logging in "
              "to it");
  fs->StringVar(o->invite, "invite", "",
                "invitation `code`, when --register is used on a server that only "
                "accepts invited accounts");
  fs->StringVar(o->hostname, "hostname", "",
                "`name` this node uses on the ovrelnet (default: the machine's "
                "hostname)");
  fs->StringVar(o->advertise_routes, "advertise-routes", "",
                "comma-separated CIDRs to offer to the ovrelnet, e.g. "
                "10.0.0.0/8,192.168.1.0/24");
  fs->BoolVar(o->advertise_exit_node, "advertise-exit-node", false,
              "offer this machine as an exit node for the ovrelnet");
  fs->BoolVar(o->accept_routes, "accept-routes", false,
              "accept subnet routes advertised by other nodes");
  fs->StringVar(o->exit_node, "exit-node", "",
                "send traffic through this peer: a name, an address, a node ID, or "
                "`none`");
  fs->BoolVar(o->shields_up, "shields-up", false,
              "reject all incoming traffic regardless of the ACLs");
  fs->StringVar(o->tun, "tun", "auto", "data plane to request: `auto`, tun or userspace");
  // The same word list CheckTUNMode accepts.
  fs->SetWords("tun", kTUNModes);
  fs->UintVar(o->port, "port", 0, "preferred `port` for the tunnel's UDP traffic");
  fs->DurationVar(o->timeout, "timeout", std::chrono::seconds(30),
                  "how long to wait for the node to reach Running");
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("the resulting status"));
  return NewCommand(e,
                    {.name = "up",
                     .usage = "quelmo up [flags]",
                     .short_help = "Bring this node up and connect it to the ovrelnet.",
                     .long_help = UpLongHelp(),
                     .args = ArgRule::None()},
                    fs, o, RunUp);
}

// `down` has only the socket and --json flags and no account or wait handling.
CommandPtr NewDownCommand(Env& e) {
  auto o = std::make_shared<DownOptions>();
  auto fs = e.NewFlagSet("quelmo down");
  e.AddSocketFlag(*fs, o->socket);
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("the resulting status"));
  return NewCommand(e,
                    {.name = "down",
                     .usage = "quelmo down [flags]",
                     .short_help = "Stop the tunnel, keeping this node registered.",
                     .long_help = kDownLongHelp,
                     .args = ArgRule::None()},
                    fs, o, RunDown);
}

}  // namespace quelmo::cli
