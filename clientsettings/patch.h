// A change to the public settings: only the switches present are changed.
#pragma once

#include <optional>

#include "lib/json/codec.h"

namespace quelmo::clientsettings {

// An empty member leaves that switch as it is; a set member changes it.
struct Patch {
  std::optional<bool> AllowIncoming;
  std::optional<bool> AcceptDNS;
  std::optional<bool> AcceptRoutes;
  std::optional<bool> AllowLAN;
  std::optional<bool> AllowRemoteUpdate;
  std::optional<bool> AutoInstall;

  // Lists all six switches with their exact JSON keys. The decoder uses it to find the field for a
  // key, and kOmitEmpty keeps unset switches out of the marshalled JSON.
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("allowIncoming", s.AllowIncoming, lib::json::kOmitEmpty);
    v("acceptDNS", s.AcceptDNS, lib::json::kOmitEmpty);
    v("acceptRoutes", s.AcceptRoutes, lib::json::kOmitEmpty);
    v("allowLAN", s.AllowLAN, lib::json::kOmitEmpty);
    v("allowRemoteUpdate", s.AllowRemoteUpdate, lib::json::kOmitEmpty);
    v("autoInstall", s.AutoInstall, lib::json::kOmitEmpty);
  }
};

}  // namespace quelmo::clientsettings
