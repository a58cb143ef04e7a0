// The plans the stand-in coordination server can report, one per kind a
// network can be on.
#pragma once

#include <optional>
#include <string_view>

#include "testing/control_state.h"

namespace quelmo::testing {

// The kinds: "personal", "standard" (the default), "premium" (no limits),
// "legacy" (a historical shared network) and "unknown" (an identifier this
// client has no name for). nullopt for any other kind.
std::optional<Json> PlanOf(std::string_view kind);

}  // namespace quelmo::testing
