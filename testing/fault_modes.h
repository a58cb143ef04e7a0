// Servers that answer every request with one fault, for the black-box fault
// matrix: what a broken, wedged or hostile daemon or coordination server sends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/inbox_item_flag.h"
#include "testing/raw_server.h"

namespace quelmo::testing {

// The names of the faults, in the order quelmo-faults lists them.
const std::vector<std::string>& FaultModes();

// The script of a fault server; nullopt for a name not in FaultModes. With an
// inbox item, GET /localapi/file/inbox lists it normally, so that the fault
// meets the item's download instead of the listing.
std::optional<RawServer::Script> FaultScript(std::string_view mode,
                                             const std::optional<InboxItemFlag>& inbox);

}  // namespace quelmo::testing
