/*
 * Checks PeerMatches against a peer's host name, DNS name, ID and addresses, in any case and with
 * one trailing dot.
 */
#include "cli/exit_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/json/decode.h"

namespace quelmo::cli {
namespace {

TEST(PeerMatches, NamesIDsAndAddresses) {
  ipn::PeerStatus peer;
  peer.ID = "nGw";
  peer.HostName = "Gateway";
  peer.DNSName = "gw-1.ovrel.example.";
  ASSERT_TRUE(lib::json::Unmarshal(R"(["100.64.0.7","fd7a::7"])", peer.OvrelIPs).ok());
  // With HostName and ID empty, the only way left for "gw-1" to match is PeerName's result, which
  // does not match for the full peer.
  ipn::PeerStatus nameless = peer;
  nameless.HostName.clear();
  nameless.ID.clear();
  struct Case {
    const ipn::PeerStatus& peer;
    std::string text;
    bool want;
  } cases[] = {
      {peer, "gateway", true},
      {peer, "GATEWAY.", true},
      {peer, "gw-1.ovrel.example", true},
      {peer, "GW-1.OVREL.EXAMPLE.", true},
      {peer, "ngw", true},
      {peer, "100.64.0.7", true},
      {peer, "fd7a::7", true},
      {peer, "gw-1", false},
      {peer, "gateway..", false},
      {nameless, "gw-1", true},
  };
  for (const Case& c : cases) EXPECT_EQ(PeerMatches(c.peer, c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quelmo::cli
