#include "types/ipn/prefs.h"

#include <algorithm>

namespace quelmo::ipn {

lib::Error CheckValidity(const Prefs* p) {
  if (p == nullptr) return lib::Error::New("ipn: nil prefs");
  // A default route among the offered subnets would make the node an exit
  // node behind the AdvertiseExitNode switch's back.
  bool default_route = std::any_of(p->AdvertiseRoutes.begin(), p->AdvertiseRoutes.end(),
                                   [](const lib::netip::Prefix& r) { return r.bits() == 0; });
  if (default_route) {
    return lib::Error::New(
        "ipn: exit node requested via AdvertiseRoutes; set AdvertiseExitNode instead");
  }
  if (!p->ExitNodeID.empty() && p->ExitNodeIP.IsValid() && p->ExitNodeIP.IsUnspecified()) {
    return lib::Error::New("ipn: exit node IP cannot be unspecified");
  }
  if (p->RouteAll && p->ExitNodeID.empty() && !p->ExitNodeIP.IsValid()) {
    return lib::Error::New("ipn: RouteAll requires an exit node");
  }
  return {};
}

}  // namespace quelmo::ipn
