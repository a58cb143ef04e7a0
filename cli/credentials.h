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

// What AdoptAccount settled: the request to send and the account to name.
struct Adoption {
  ipnserver::UpRequest request;
  std::string account;
};

// Settles the coordination server, its pinned key and the credential of the
// request built so far, logging in first when asked to.
lib::Result<Adoption> AdoptAccount(Env& e, const lib::Context& ctx, const ipnserver::Info& info,
                                   bool needs_login, bool running, const UpOptions& opts,
                                   ipnserver::UpRequest request);

// A node key for this machine minted with the record's session, cached in
// the session file by node name.
lib::Result<std::string> NodeKeyForAccount(const lib::Context& ctx, state::Session& record,
                                           const std::string& state_dir, std::string_view hostname,
                                           bool fresh);

lib::Result<bool> ServerNeedsNodeCredential(const lib::Context& ctx, std::string_view url);

}  // namespace quelmo::cli
