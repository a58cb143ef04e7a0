// Joining the ovrelnet: `up` and `down`, the choice of the coordination
// server's key to pin and of the credential the node registers with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buildinfo.h"
#include "cli/browser_approval.h"
#include "cli/cli.h"
#include "ipn/ipnserver/client.h"
#include "ipn/ipnserver/up_request.h"
#include "ipn/state/session.h"
#include "lib/context.h"
#include "lib/duration.h"
#include "lib/error.h"
#include "types/ipn/prefs.h"
#include "types/ipn/status.h"

namespace quelmo::cli {

// The values of up's flags, and which of them were on the command line.
struct upOptions {
  std::string socket;
  std::string stateDir;
  std::string controlURL;
  std::string controlKey;
  bool trustServerInfo = false;
  std::string authKey;
  std::string username;
  std::string password;
  bool registerAccount = false;
  std::string invite;
  std::string hostname;
  std::string advertiseRoutes;
  bool advertiseExitNode = false;
  bool acceptRoutes = false;
  std::string exitNode;
  bool shieldsUp = false;
  std::string tun = "auto";
  uint64_t port = 0;
  lib::Duration timeout = std::chrono::seconds(30);
  bool json = false;

  // The flag set, to ask which flags were given explicitly.
  const lib::flag::FlagSet* flags = nullptr;
  bool isSet(std::string_view flag) const { return flags != nullptr && flags->IsSet(flag); }

  // Not flags: the server this build trusts without being told, its key, and
  // the clock of the approval wait. Tests point them elsewhere.
  std::string defaultControlURL = buildinfo::kDefaultControlURL;
  std::string officialControlKey = buildinfo::kOfficialControlKey;
  deviceClock clock = deviceClock::Real();
};

// What adoptAccount settled: the request to send and the account to name.
struct adoption {
  ipnserver::UpRequest request;
  std::string account;
};

lib::Error runUp(env& e, const lib::Context& ctx, const upOptions& opts,
                 const std::vector<std::string>& args);

lib::Error checkTUNMode(std::string_view mode);

// Points the preferences at the exit node `text` names: none, an address or
// a peer of the ovrelnet.
lib::Error applyExitNode(const lib::Context& ctx, const ipnserver::Client& client,
                         ipn::Prefs& prefs, std::string_view text);

bool peerMatches(const ipn::PeerStatus& peer, std::string_view text);

// Polls the status until Running, a state that needs someone else, or the
// timeout. Only Running comes back as a status; every other end is an error
// alone: the node needs a login or an administrator's approval, the timeout
// passed (the error names the last state read and its health messages), or a
// read failed. A read cut short by the timeout, once a status was read, counts
// as the timeout. A timeout of zero or less still reads the status once.
lib::Result<std::optional<ipn::Status>> waitForRunning(const lib::Context& ctx,
                                                       const ipnserver::Client& client,
                                                       lib::Duration timeout);

void printNodeSummary(env& e, const ipn::Status& st);

// Settles the coordination server, its pinned key and the credential of the
// request built so far, logging in first when asked to.
lib::Result<adoption> adoptAccount(env& e, const lib::Context& ctx, const ipnserver::Info& info,
                                   bool needsLogin, bool running, const upOptions& opts,
                                   ipnserver::UpRequest request);

// The control key to send with the request for `url`; empty sends none.
lib::Result<std::string> resolveControlKey(env& e, const lib::Context& ctx,
                                           const ipnserver::Info& info,
                                           const state::Session& record, std::string_view url,
                                           const upOptions& opts);

// A node key for this machine minted with the record's session, cached in
// the session file by node name.
lib::Result<std::string> nodeKeyForAccount(const lib::Context& ctx, state::Session& record,
                                           const std::string& stateDir, std::string_view hostname,
                                           bool fresh);

// The daemon's pinned key when it reports one that parses and is not all
// zeros; empty otherwise.
std::string daemonPin(const ipnserver::Info& info);

// The host part of a URL ("https://user@host:443/path" gives "host"); the
// text itself when it is not a URL.
std::string urlHost(std::string_view url);

lib::Result<bool> serverNeedsNodeCredential(const lib::Context& ctx, std::string_view url);

}  // namespace quelmo::cli
