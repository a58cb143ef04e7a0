// Which credential the node registers with: none, the operator's key, a node
// key minted with the account session, or one issued by browser approval.
#pragma once

#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/up.h"
#include "ipn/ipnserver/client.h"
#include "ipn/ipnserver/up_request.h"
#include "ipn/state/session.h"
#include "lib/context.h"
#include "lib/error.h"

namespace quelmo::cli {

// What adoptAccount settled: the request to send and the account to name.
struct adoption {
  ipnserver::UpRequest request;
  std::string account;
};

// Settles the coordination server, its pinned key and the credential of the
// request built so far, logging in first when asked to.
lib::Result<adoption> adoptAccount(env& e, const lib::Context& ctx, const ipnserver::Info& info,
                                   bool needsLogin, bool running, const upOptions& opts,
                                   ipnserver::UpRequest request);

// A node key for this machine minted with the record's session, cached in
// the session file by node name.
lib::Result<std::string> nodeKeyForAccount(const lib::Context& ctx, state::Session& record,
                                           const std::string& stateDir, std::string_view hostname,
                                           bool fresh);

lib::Result<bool> serverNeedsNodeCredential(const lib::Context& ctx, std::string_view url);

}  // namespace quelmo::cli
