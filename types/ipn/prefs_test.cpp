/*
 * Tests route-prefix parsing, the preferences consistency check and the JSON form of preferences.
 * The table tests feed ParsePrefixes and CheckValidity and compare the result's text or error
 * message with one expected string, where the empty string means a valid Prefs. The JSON tests
 * decode daemon text into a Prefs, change or keep it, and encode it again. The encoded text must
 * carry the full private keys and any members these records do not declare, so sending preferences
 * back loses nothing.
 */
#include "types/ipn/prefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "types/ipn/ip_literal.h"
#include "types/ipn/prefixes.h"
#include "lib/json/decode.h"

namespace quelmo::ipn {
namespace {

using lib::netip::ParseAddr;
using lib::netip::ParsePrefix;

// One expected column covers both outcomes: String() of the parsed list on success, the error
// message on failure.
TEST(ParsePrefixes, TrimsSkipsMasksAndSorts) {
  struct Case {
    const char* in;
    const char* want;  // String() of the result, or the error
  };
  const Case cases[] = {
      {" 10.1.0.0/16, , 192.168.1.7/24,::/0", "10.1.0.0/16,192.168.1.0/24,::/0"},
      {"", ""},
      {" , ,", ""},
      {"10.1.2.3/8", "10.0.0.0/8"},
      // IPv4 first, numerically; equal addresses shorter first; duplicates stay.
      {"fd00::/8,10.0.0.0/16,9.0.0.0/8,10.0.0.0/8,10.0.0.0/8",
       "9.0.0.0/8,10.0.0.0/8,10.0.0.0/8,10.0.0.0/16,fd00::/8"},
      {"\t2001:db8::1/64\n", "2001:db8::/64"},
      {"10.0.0.0/33",
       R"(ipn: invalid route "10.0.0.0/33": netip.ParsePrefix("10.0.0.0/33"): prefix length out of range)"},
      {"10.0.0.0/8, bogus ", R"(ipn: invalid route "bogus": netip.ParsePrefix("bogus"): no '/')"},
  };
  for (const Case& c : cases) {
    lib::Result<Prefixes> r = ParsePrefixes(c.in);
    // The error is checked before the value is read, so a failed parse shows its message;
    // streaming c.in names the failing input.
    EXPECT_EQ(r.err ? r.err.message() : r.value.String(), c.want) << c.in;
  }

  Prefixes p = ParsePrefixes("10.0.0.0/8,9.0.0.0/8").value;
  EXPECT_EQ(p.Len(), 2u);
  EXPECT_TRUE(p.Less(0, 1));
  p.Swap(0, 1);
  EXPECT_EQ(p.String(), "10.0.0.0/8,9.0.0.0/8");
}

TEST(Prefs, CheckValidity) {
  // A null pointer is rejected before any member is read.
  EXPECT_EQ(CheckValidity(nullptr).message(), "ipn: nil prefs");

  struct Case {
    const char* name;
    Prefs p;
    const char* want;  // "" when valid
  };
  // Each case starts from a default Prefs and applies a single lambda, so it states only the
  // members it changes.
  auto with = [](auto change) {
    Prefs p;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"empty", Prefs(), ""},
      {"exit node route with the switch on", with([](Prefs& p) {
         p.AdvertiseExitNode = true;
         // ::/0 has zero bits, so the default-route check fails even with the switch on and a
         // plain IPv4 subnet beside it.
         p.AdvertiseRoutes = {ParsePrefix("10.0.0.0/8").value, ParsePrefix("::/0").value};
       }),
       "ipn: exit node requested via AdvertiseRoutes; set AdvertiseExitNode instead"},
      {"exit node route with the switch off",
       with([](Prefs& p) { p.AdvertiseRoutes = {ParsePrefix("0.0.0.0/0").value}; }),
       "ipn: exit node requested via AdvertiseRoutes; set AdvertiseExitNode instead"},
      {"subnet routes and the switch", with([](Prefs& p) {
         p.AdvertiseExitNode = true;
         p.AdvertiseRoutes = {ParsePrefix("10.0.0.0/8").value};
       }),
       ""},
      {"unspecified exit node IP", with([](Prefs& p) {
         p.ExitNodeID = "nGw";
         p.ExitNodeIP = ParseAddr("0.0.0.0").value;
       }),
       "ipn: exit node IP cannot be unspecified"},
      {"unspecified IPv6 exit node IP", with([](Prefs& p) {
         p.ExitNodeID = "nGw";
         p.ExitNodeIP = ParseAddr("::").value;
       }),
       "ipn: exit node IP cannot be unspecified"},
      {"RouteAll without exit node", with([](Prefs& p) { p.RouteAll = true; }),
       "ipn: RouteAll requires an exit node"},
      {"RouteAll with exit node IP", with([](Prefs& p) {
         // Either a valid exit node IP or a non-empty ExitNodeID satisfies RouteAll.
         p.RouteAll = true;
         p.ExitNodeIP = ParseAddr("100.64.0.9").value;
       }),
       ""},
      {"RouteAll with exit node ID", with([](Prefs& p) {
         p.RouteAll = true;
         p.ExitNodeID = "nGw";
       }),
       ""},
  };
  // A valid Prefs yields an empty error, whose message is compared with "".
  for (const Case& c : cases) EXPECT_EQ(CheckValidity(&c.p).message(), c.want) << c.name;
}

TEST(Prefs, JSONForm) {
  // ControlKey is the only member without kOmitEmpty, so even a default Prefs writes it.
  const std::string zeros(64, '0');
  Prefs p;
  // Only the pinned key is written when everything else is empty.
  EXPECT_EQ(lib::json::Marshal(p), R"({"ControlKey":"controlkey:)" + zeros + R"("})");

  const std::string full =
      R"({"AllowRemoteUpdate":true,"AutoInstall":true,"ControlURL":"https://ctl.example",)"
      R"("ControlKey":"controlkey:)" +
      std::string(62, '0') +
      R"(ab","ListenPort":41641,)"
      R"("RouteAll":true,"ExitNodeID":"nGw","ExitNodeIP":"100.64.0.9",)"
      R"("ExitNodeAllowLANAccess":true,"ExitNodeAllowLocalAccess":true,"WantRunning":true,)"
      R"("LoggedOut":true,"ShieldsUp":true,"AdvertiseRoutes":["10.0.0.0/8"],)"
      R"("AdvertiseExitNode":true,"Hostname":"me","CorpDNS":true,"AcceptRoutes":true,)"
      R"("NoSNAT":true,"NetfilterMode":"on","RunSSH":true,"ProfileName":"home",)"
      R"("Persist":{"PrivateNodeKey":"privkey:)" +
      std::string(62, '0') +
      R"(01",)"
      R"("OldPrivateNodeKey":"privkey:)" +
      zeros +
      R"(","UserProfile":{"ID":7,)"
      R"("LoginName":"alice"},"NetworkLockKey":"nlpub:1"},"AutoUpdate":{"Check":true}})";
  // Unmarshal returns an error that is false on success.
  ASSERT_FALSE(lib::json::Unmarshal(full, p));
  EXPECT_EQ(p.ListenPort, 41641);
  EXPECT_EQ(p.ExitNodeIP, ParseAddr("100.64.0.9").value);
  ASSERT_TRUE(p.Persist.has_value());
  // String() gives a redacted text, while the Marshal below must still write the whole key.
  EXPECT_EQ(p.Persist->PrivateNodeKey.String(), "privkey:REDACTED");
  // Sent back whole, private keys included.
  EXPECT_EQ(lib::json::Marshal(p), full);

  // An absent exit node IP is the empty text.
  ASSERT_FALSE(lib::json::Unmarshal(R"({"ExitNodeIP":""})", p));
  // The empty text decodes to the zero Addr, which is not valid, so CheckValidity treats it as
  // absent.
  EXPECT_FALSE(p.ExitNodeIP.IsValid());
  // 70000 does not fit the uint16_t ListenPort, so decoding fails.
  EXPECT_TRUE(lib::json::Unmarshal(R"({"ListenPort":70000})", p));
  EXPECT_TRUE(lib::json::Unmarshal(R"({"ControlKey":""})", p));
}

TEST(Prefs, MembersFromANewerDaemonSurviveAChange) {
  const std::string zeros(64, '0');
  const std::string key = "privkey:" + std::string(62, '0') + "01";
  Prefs p;
  // FutureMode and Limits at the top, Extra in Persist and Apply in AutoUpdate are not declared,
  // so each lands in that record's Unknown.
  ASSERT_FALSE(lib::json::Unmarshal(
      R"({"FutureMode":"strict","RouteAll":true,"ExitNodeID":"nX","Limits":{"b":[1,2],"a":null},)"
      R"("Persist":{"PrivateNodeKey":")" +
          key + R"(","Extra":7},"AutoUpdate":{"Apply":true}})",
      p));
  // The cleared members are omitted as empty. The unknown members come out after the declared
  // ones, and the members inside Limits come out in the order a, b rather than as received.
  p.RouteAll = false;
  p.ExitNodeID.clear();
  EXPECT_EQ(lib::json::Marshal(p),
            R"({"ControlKey":"controlkey:)" + zeros + R"(","Persist":{"PrivateNodeKey":")" + key +
                R"(","OldPrivateNodeKey":"privkey:)" + zeros +
                R"(","UserProfile":{"ID":0},"Extra":7},"AutoUpdate":{"Apply":true},)"
                R"("FutureMode":"strict","Limits":{"a":null,"b":[1,2]}})");
}

TEST(IsIPLiteral, AddressesWithSurroundingBlanks) {
  struct Case {
    const char* in;
    bool want;
  };
  const Case cases[] = {
      {" 10.0.0.5", true}, {"fd7a::1\n", true}, {"fe80::1%eth0", true}, {"gateway", false},
      {"", false},         {"10.0.0", false},   {"10.0.0.5:80", false}, {"gate way", false},
  };
  // Blanks are trimmed and a zone such as %eth0 is accepted; host:port, a partial address and
  // inner blanks are not literals.
  for (const Case& c : cases) EXPECT_EQ(isIPLiteral(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace quelmo::ipn
