/*
 * Maps node preferences to the six public switches, turning ShieldsUp into its opposite,
 * AllowIncoming. With nullptr it maps a new node's defaults: DNS accepted, netfilter on,
 * everything else off.
 */
#include "clientsettings/values.h"

namespace quelmo::clientsettings {

Values FromPrefs(const ipn::Prefs* prefs) {
  ipn::Prefs defaults;
  defaults.CorpDNS = true;
  defaults.NetfilterMode = "on";
  const ipn::Prefs& p = prefs != nullptr ? *prefs : defaults;
  return Values{
      .AllowIncoming = !p.ShieldsUp,
      .AcceptDNS = p.CorpDNS,
      .AcceptRoutes = p.AcceptRoutes,
      .AllowLAN = p.ExitNodeAllowLANAccess,
      .AllowRemoteUpdate = p.AllowRemoteUpdate,
      .AutoInstall = p.AutoInstall,
  };
}

}  // namespace quelmo::clientsettings
