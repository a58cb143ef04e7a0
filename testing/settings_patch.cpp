/*
 * Maps each known boolean switch of a patch onto the daemon preference behind it, flipping the
 * value where the preference means the opposite.
 */
#include "testing/settings_patch.h"

#include <string>

namespace quelmo::testing {

void ApplySettingsPatch(nlohmann::json& prefs, const nlohmann::json& patch) {
  // Anything other than an object, null included, is replaced by a new node's preferences before
  // patching.
  if (!prefs.is_object()) prefs = {{"CorpDNS", true}, {"NetfilterMode", "on"}};
  struct Switch {
    const char* key;
    const char* pref;
    bool inverted;
  };
  static constexpr Switch kSwitches[] = {
      {"allowIncoming", "ShieldsUp", true},
      {"acceptDNS", "CorpDNS", false},
      {"acceptRoutes", "AcceptRoutes", false},
      {"allowLAN", "ExitNodeAllowLANAccess", false},
      {"allowRemoteUpdate", "AllowRemoteUpdate", false},
      {"autoInstall", "AutoInstall", false},
  };
  for (const Switch& s : kSwitches) {
    auto it = patch.find(s.key);
    if (it == patch.end() || !it->is_boolean()) continue;
    // Comparing with inverted works as an exclusive or: allowIncoming true sets ShieldsUp false,
    // and acceptDNS true sets CorpDNS true.
    prefs[s.pref] = it->get<bool>() != s.inverted;
  }
}

}  // namespace quelmo::testing
