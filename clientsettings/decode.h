// The strict reader of a settings request file: the desktop app may change
// the six public switches and nothing else.
#pragma once

#include <cstddef>
#include <string_view>

#include "clientsettings/patch.h"
#include "lib/error.h"

namespace quelmo::clientsettings {

// The largest request file accepted.
inline constexpr size_t kMaxRequestSize = 4096;

// The patch a request file asks for. Refused: more than kMaxRequestSize bytes,
// anything but one JSON object, a member that is not one of the six switches
// (names spelled exactly), a value other than true or false, a switch named
// twice.
lib::Result<Patch> Decode(std::string_view data);

}  // namespace quelmo::clientsettings
