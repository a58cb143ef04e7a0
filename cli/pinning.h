// Which key of the coordination server the daemon must pin.
#pragma once

#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/up.h"
#include "ipn/ipnserver/client.h"
#include "ipn/state/session.h"
#include "lib/context.h"
#include "lib/error.h"

namespace quelmo::cli {

// The control key to send with the request for `url`; empty sends none.
lib::Result<std::string> ResolveControlKey(Env& e, const lib::Context& ctx,
                                           const ipnserver::Info& info,
                                           const state::Session& record, std::string_view url,
                                           const UpOptions& opts);

// The daemon's pinned key when it reports one that parses and is not all
// zeros; empty otherwise.
std::string DaemonPin(const ipnserver::Info& info);

}  // namespace quelmo::cli
