/*
 * Decides which coordination-server key, if any, the CLI sends for a server URL. It weighs the
 * --control-key option, the key remembered in the account session, the key the running daemon
 * already pins and, on request, the key the server reports about itself. ResolveControlKey is the
 * entry: the default server goes through ResolveDefaultServerKey, which allows only the bundled
 * official key. Other servers take the flag first, then a daemon pin, then the remembered key,
 * then the server's answer. An empty result sends no key, and under --json any message goes to
 * standard error.
 */
#include "cli/pinning.h"

#include <string>

#include "control/accounts/accounts.h"
#include "ipn/state/session.h"
#include "lib/format.h"
#include "lib/strings.h"
#include "types/key/keys.h"

namespace quelmo::cli {

namespace {

std::string Trimmed(std::string_view s) { return std::string(lib::TrimSpace(s)); }

// Long keys cut for a one-line note.
std::string CutKey(const std::string& k) { return k.size() > 20 ? k.substr(0, 20) + "..." : k; }

// The default server only ever gets the official key. A different key from the flag, the session
// or the daemon is an error, checked in that order. The daemon's text is trimmed but not parsed,
// so an all-zero key counts as different.
lib::Result<std::string> ResolveDefaultServerKey(const ipnserver::Info& info,
                                                 const state::Session& record,
                                                 const UpOptions& opts) {
  const std::string& official = opts.official_control_key;
  if (!opts.control_key.empty() && opts.control_key != official) {
    return {{},
            lib::Error::New("the supplied control key differs from Quelmo's bundled official key")};
  }
  if (!record.ControlKey.empty() && record.ControlKey != official) {
    return {{},
            lib::Error::New("the stored control key differs from Quelmo's bundled official key")};
  }
  const std::string daemon_key = Trimmed(info.ControlKey);
  if (!daemon_key.empty() && daemon_key != official) {
    return {{},
            lib::Error::New("the running daemon is pinned to a different key; stop it before "
                            "joining " +
                            URLHost(opts.default_control_url))};
  }
  // The result is empty when the daemon already holds the official key, even with spaces or a
  // newline around it, because there is nothing to send. With no daemon key, the official key is
  // sent.
  return {daemon_key == official ? "" : official, {}};
}

lib::Result<std::string> KeyFromServerInfo(Env& e, const lib::Context& ctx, std::string_view url,
                                           bool json) {
  // A blank URL is rejected before any request is made.
  if (lib::TrimSpace(url).empty()) {
    return {{},
            lib::Error::New("--trust-server-info needs a server to ask: pass "
                            "--control-url=https://your-control-server")};
  }
  // The client gets an empty token. Failures to create it and failures of the call are both
  // wrapped with the URL.
  auto [client, client_err] = accounts::New(url, "");
  if (client_err) return {{}, lib::Errorf("asking %s for its control key: %w", url, client_err)};
  auto [info, err] = client.ServerInfo(ctx);
  if (err) return {{}, lib::Errorf("asking %s for its control key: %w", url, err)};
  std::string k = Trimmed(info.ControlKey);
  // A key made only of spaces counts as none and is an error, not an empty pin.
  if (k.empty()) return {{}, lib::Errorf("%s did not report a control key to pin", url)};
  // Under --json the message goes to standard error, so standard output carries only JSON.
  lib::Writer& out = json ? e.Stderr : e.Stdout;
  // The key is pinned either way; a closed output has no one to tell.
  (void)out.Write(
      lib::Textf("quelmo: pinning the control key --trust-server-info returned from %s:\n  %s\n",
                 url, info.ControlKey));
  // Likewise: a closed output has no one to tell.
  (void)out.Write(
      "  check it against the key quelmo-control printed when it started; every later "
      "connection to a server with a different key is refused.\n");
  return {std::move(k), {}};
}

}  // namespace

std::string DaemonPin(const ipnserver::Info& info) {
  const std::string text = Trimmed(info.ControlKey);
  key::ControlPublic k;
  // UnmarshalText returns an error on bad text. A key that fails to parse or is all zeros is
  // treated as no pin.
  if (text.empty() || k.UnmarshalText(text) || k.IsZero()) return "";
  return text;
}

lib::Result<std::string> ResolveControlKey(Env& e, const lib::Context& ctx,
                                           const ipnserver::Info& info,
                                           const state::Session& record, std::string_view url,
                                           const UpOptions& opts) {
  // The default server is checked first, so neither the flag nor any pin can bypass the
  // official-key rule.
  if (url == opts.default_control_url) return ResolveDefaultServerKey(info, record, opts);
  // The flag is returned as typed, untrimmed, ahead of any daemon pin or remembered key.
  if (!opts.control_key.empty()) return {opts.control_key, {}};
  const std::string pin = DaemonPin(info);
  if (!record.ControlKey.empty()) {
    if (!pin.empty() && pin != record.ControlKey) {
      // A note; a closed output has no one to tell.
      (void)(opts.json ? e.Stderr : e.Stdout)
          .Write(lib::Textf("quelmo: note: this daemon is pinned to %s, not the %s remembered "
                            "for this account; keeping the daemon's pin\n",
                            CutKey(pin), CutKey(record.ControlKey)));
    }
    // With a daemon pin nothing is sent, so the daemon keeps its pin; without one, the remembered
    // key is sent.
    return {pin.empty() ? record.ControlKey : "", {}};
  }
  // The server is asked only when there is no flag, no remembered key and no usable daemon pin.
  if (pin.empty() && opts.trust_server_info) return KeyFromServerInfo(e, ctx, url, opts.json);
  return {"", {}};
}

}  // namespace quelmo::cli
