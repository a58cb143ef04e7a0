/*
 * Checks the defaults used for nullptr: incoming allowed, DNS accepted, the rest off. Also checks
 * that each preference set maps to its switch. ShieldsUp inverts to allowIncoming false, and the
 * unset CorpDNS turns acceptDNS off.
 */
#include "clientsettings/values.h"

#include <gtest/gtest.h>

#include "lib/json/codec.h"

namespace quelmo::clientsettings {
namespace {

TEST(Values, FromPrefsAndTheDefaultsOfANewNode) {
  EXPECT_EQ(lib::json::Marshal(FromPrefs(nullptr)),
            R"({"allowIncoming":true,"acceptDNS":true,"acceptRoutes":false,"allowLAN":false,)"
            R"("allowRemoteUpdate":false,"autoInstall":false})");

  ipn::Prefs p;
  p.ShieldsUp = true;
  p.AcceptRoutes = true;
  p.ExitNodeAllowLANAccess = true;
  p.AllowRemoteUpdate = true;
  p.AutoInstall = true;
  EXPECT_EQ(lib::json::Marshal(FromPrefs(&p)),
            R"({"allowIncoming":false,"acceptDNS":false,"acceptRoutes":true,"allowLAN":true,)"
            R"("allowRemoteUpdate":true,"autoInstall":true})");
}

}  // namespace
}  // namespace quelmo::clientsettings
