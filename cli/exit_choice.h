// Choosing the exit node by what the user typed: none, an address or a peer.
#pragma once

#include <string_view>

#include "ipn/ipnserver/client.h"
#include "lib/context.h"
#include "lib/error.h"
#include "types/ipn/prefs.h"
#include "types/ipn/status.h"

namespace quelmo::cli {

// Points the preferences at the exit node `text` names: none, an address or
// a peer of the ovrelnet.
lib::Error ApplyExitNode(const lib::Context& ctx, const ipnserver::Client& client,
                         ipn::Prefs& prefs, std::string_view text);

bool PeerMatches(const ipn::PeerStatus& peer, std::string_view text);

}  // namespace quelmo::cli
