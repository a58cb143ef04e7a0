// The public settings as the node's preferences hold them.
#pragma once

#include "lib/json/codec.h"
#include "types/ipn/prefs.h"

namespace quelmo::clientsettings {

struct Values {
  bool AllowIncoming = false;
  bool AcceptDNS = false;
  bool AcceptRoutes = false;
  bool AllowLAN = false;
  bool AllowRemoteUpdate = false;
  bool AutoInstall = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("allowIncoming", s.AllowIncoming);
    v("acceptDNS", s.AcceptDNS);
    v("acceptRoutes", s.AcceptRoutes);
    v("allowLAN", s.AllowLAN);
    v("allowRemoteUpdate", s.AllowRemoteUpdate);
    v("autoInstall", s.AutoInstall);
  }
};

// The values of `prefs`; a daemon without preferences (nullptr) has the
// defaults of a new node.
Values FromPrefs(const ipn::Prefs* prefs);

}  // namespace quelmo::clientsettings
