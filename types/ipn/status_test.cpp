/*
 * Tests the output form of Status against a golden text, the members it leaves out when empty,
 * PathTypeOf, SortPeers, BackendState's text and decoding errors. The golden test reads a
 * read-form text whose peers are out of key order and carry members the output drops. It then
 * writes the output form, reads that back and writes it again to show it is stable. The SortPeers
 * tests compare against a plain sort by whole DNSName, then key. The names are chosen to defeat
 * the eight-byte number SortPeers compares first.
 */
#include "types/ipn/status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lib/json/decode.h"

namespace quelmo::ipn {
namespace {

// Only the first byte varies between calls, so the key texts order as those first bytes do.
std::string KeyText(uint8_t first) {
  key::KeyBytes b{};
  b[0] = first;
  b[31] = 0x5a;
  return key::NodePublic::FromRaw32(b).MarshalText();
}

const std::string kZeros(64, '0');

TEST(Status, OutputFormGolden) {
  // 0xa0 is the largest first byte, so k3 comes last in the output even though the input lists it
  // first.
  const std::string k1 = KeyText(0x01), k2 = KeyText(0x02), k3 = KeyText(0xa0);
  const std::string self =
      R"({"ID":1,"StableID":"nSelf","Name":"me.lan.","User":7,"Key":"nodekey:)" + kZeros +
      R"(","Machine":"mkey:)" + kZeros + R"(","DiscoKey":"discokey:)" + kZeros +
      R"(","Addresses":["100.64.0.1/32"],"Created":"2026-01-01T00:00:00Z","Online":true})";
  const std::string job = R"({"id":"u1","nodeID":1,"target":"0.2.0","state":"done",)"
                          R"("created":"2026-03-01T10:00:00Z","updated":"2026-03-01T10:00:00Z"})";
  // Read form, peers out of key order, with every member the output leaves out.
  const std::string in =
      R"({"Username":"alice","UpdateJob":)" + job +
      R"(,"Settings":{"b":true,"a":false},"BackendState":"Running","Version":"0.2.0","TUN":true,)"
      R"("OvrelIPs":["100.64.0.1","fd7a:115c:a1e0::1"],"Self":)" +
      self +
      R"(,"ExitNodeStatus":{"ID":"nExit","Name":"gw","Approved":true,"Online":true,)"
      R"("OvrelIPs":["100.64.0.9"]},"AdvertiseExitNode":true,"ExitNodeApproved":true,)"
      R"("Health":["warn <x> & y"],"RidavIZESuffix":"lan","CertDomains":["me.lan"],)"
      R"("CurrentOvrelnet":{"Name":"home","RidavIZESuffix":"lan","RidavIZEEnabled":true},)"
      R"("Peer":{")" +
      k3 + R"(":{"ID":"n3","PublicKey":")" + k3 +
      R"(","HostName":"","DNSName":"idle.lan.","OvrelIPs":[],"Online":false,"RxBytes":0,)"
      R"("TxBytes":0,"InNetworkMap":false,"InRidavIZE":false},")" +
      k1 +
      R"(":{"ID":"n1",)"
      R"("PublicKey":")" +
      k1 +
      R"(","HostName":"web","DNSName":"web.lan.","OS":"linux","OvrelIPs":["100.64.0.2"],)"
      R"("Tags":["tag:web"],"Online":true,"ExitNode":true,"ExitNodeOption":true,"Active":true,)"
      R"("LastSeen":"2026-03-01T10:00:00.123456+08:00","LastWrite":"2026-03-01T10:00:01Z",)"
      R"("LastRead":"2026-03-01T10:00:02Z","RxBytes":0,"TxBytes":20,"CurAddr":"192.0.2.1:443",)"
      R"("Relay":"fra","PeerAPIURL":["http://100.64.0.2:1234"],"InNetworkMap":true,)"
      R"("InRidavIZE":true,"Capabilities":["cap"]},")" +
      k2 + R"(":{"ID":"n2","PublicKey":")" + k2 +
      R"(","HostName":"db","DNSName":"db.lan.","OvrelIPs":["100.64.0.3"],"Online":true,)"
      R"("LastHandshake":"2026-03-01T02:00:00.9Z","RxBytes":5,"TxBytes":0,"Relay":"ams",)"
      R"("InNetworkMap":true,"InRidavIZE":false}},"User":{"7":{"ID":7,"LoginName":"alice",)"
      R"("DisplayName":"Alice"}},"NetInfo":{"MappingVariesByDestIP":false,"WorkingUDP":true,)"
      R"("WorkingIPv6":false,"UPnP":false,"PMP":false,"PCP":false,"PreferredDERP":1},)"
      R"("DERPLatency":{"1-v4":0.0123}})";

  // Compared with the input: Settings is sorted and written before UpdateJob, LastSeen loses its
  // fraction but keeps +08:00, RxBytes 0 and TxBytes 0 are dropped, and the write/read times, URLs
  // and capabilities are gone. Health is HTML-escaped, and each peer gains PathType: k1 has
  // CurAddr, so direct; k2 has only a Relay, so derp; k3 has neither, so none.
  const std::string want =
      R"({"Username":"alice","Settings":{"a":false,"b":true},"UpdateJob":)" + job +
      R"(,"BackendState":"Running","Version":"0.2.0","TUN":true,)"
      R"("OvrelIPs":["100.64.0.1","fd7a:115c:a1e0::1"],"Self":)" +
      self +
      R"(,"ExitNodeStatus":{"ID":"nExit","Name":"gw","Approved":true,"Online":true,)"
      R"("OvrelIPs":["100.64.0.9"]},"AdvertiseExitNode":true,"ExitNodeApproved":true,)"
      R"("Health":["warn \u003cx\u003e \u0026 y"],"RidavIZESuffix":"lan","CertDomains":["me.lan"],)"
      R"("CurrentOvrelnet":{"Name":"home","RidavIZESuffix":"lan","RidavIZEEnabled":true},)"
      R"("Peer":{")" +
      k1 + R"(":{"ID":"n1","PublicKey":")" + k1 +
      R"(","HostName":"web","DNSName":"web.lan.","OS":"linux","OvrelIPs":["100.64.0.2"],)"
      R"("Tags":["tag:web"],"Online":true,"ExitNode":true,"ExitNodeOption":true,"Active":true,)"
      R"("LastSeen":"2026-03-01T10:00:00+08:00","TxBytes":20,"CurAddr":"192.0.2.1:443",)"
      R"("Relay":"fra","InNetworkMap":true,"InRidavIZE":true,"PathType":"direct"},")" +
      k2 + R"(":{"ID":"n2","PublicKey":")" + k2 +
      R"(","HostName":"db","DNSName":"db.lan.","OvrelIPs":["100.64.0.3"],"Online":true,)"
      R"("LastHandshake":"2026-03-01T02:00:00Z","RxBytes":5,"Relay":"ams","InNetworkMap":true,)"
      R"("PathType":"derp"},")" +
      k3 + R"(":{"ID":"n3","PublicKey":")" + k3 +
      R"(","DNSName":"idle.lan.","Online":false,"PathType":"none"}},)"
      R"("User":{"7":{"ID":7,"LoginName":"alice","DisplayName":"Alice"}},)"
      R"("NetInfo":{"MappingVariesByDestIP":false,"WorkingUDP":true,"WorkingIPv6":false,)"
      R"("UPnP":false,"PMP":false,"PCP":false,"PreferredDERP":1},"DERPLatency":{"1-v4":0.0123}})";

  Status st;
  ASSERT_FALSE(lib::json::Unmarshal(in, st));
  // Marshal goes through Codec<ipn::Status>, so it writes the output form rather than the read
  // form.
  EXPECT_EQ(lib::json::Marshal(st), want);

  // The output form reads back as a status and writes out the same again.
  Status back;
  // PathType, which PeerStatus does not declare, is passed over when the output form is read back.
  ASSERT_FALSE(lib::json::Unmarshal(want, back));
  EXPECT_EQ(lib::json::Marshal(back), want);
}

TEST(Status, EmptyStatusAndEmptyStateAreLeftOut) {
  Status st;
  // The default BackendState is omitted by MarshalJSON even though the read form always writes it.
  EXPECT_EQ(lib::json::Marshal(st), "{}");
  // operator[] inserts a default peer. Online has no kOmitEmpty and is written, and with neither
  // CurAddr nor Relay the path is none.
  st.Peer[key::NodePublic()];  // one peer, all members empty
  EXPECT_EQ(lib::json::Marshal(st), R"({"Peer":{"nodekey:)" + kZeros +
                                        R"(":{"PublicKey":"nodekey:)" + kZeros +
                                        R"(","Online":false,"PathType":"none"}}})");
}

TEST(Status, PathType) {
  struct Case {
    const char* cur_addr;
    const char* relay;
    const char* want;
  };
  // CurAddr wins even when a Relay is also set.
  const Case cases[] = {
      {"192.0.2.1:443", "fra", "direct"},
      {"192.0.2.1:443", "", "direct"},
      {"", "fra", "derp"},
      {"", "", "none"},
  };
  for (const Case& c : cases) {
    PeerStatus p;
    p.CurAddr = c.cur_addr;
    p.Relay = c.relay;
    EXPECT_EQ(PathTypeOf(p), c.want) << c.cur_addr << " / " << c.relay;
  }
}

TEST(Status, SortPeersByDNSNameThenKeyText) {
  Status st;
  auto add = [&](uint8_t first, const char* dns) {
    key::KeyBytes b{};
    b[0] = first;
    PeerStatus p;
    p.PublicKey = key::NodePublic::FromRaw32(b);
    p.DNSName = dns;
    st.Peer[p.PublicKey] = p;
  };
  // Two peers share "a.", so their keys decide: 0x0a sorts before 0xb0.
  add(0x01, "b.");
  add(0xb0, "a.");
  add(0x0a, "a.");
  std::vector<std::pair<std::string, uint8_t>> got;
  for (const PeerStatus* p : SortPeers(&st)) got.emplace_back(p->DNSName, p->PublicKey.Raw32()[0]);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, uint8_t>>{
                     {"a.", 0x0a}, {"a.", 0xb0}, {"b.", 0x01}}));
  // A null status gives an empty list rather than a crash.
  EXPECT_TRUE(SortPeers(nullptr).empty());
}

// Names that share a prefix, end inside the eight bytes compared as one
// number, differ only past them, hold a NUL or bytes from 0x80: the order is
// that of the whole names, then the keys.
TEST(Status, SortPeersOrdersAsWholeNamesWhateverTheyShare) {
  using namespace std::string_literals;
  // The list holds duplicates, an empty name that shrinks the shared prefix to nothing, and names
  // that end inside the eight compared bytes. It also holds names with NULs, so "host-0001" and
  // "host-0001\0" get equal numbers and only the whole-name comparison separates them, and bytes
  // from 0x80, which must sort after ASCII.
  const std::vector<std::string> names = {"host-00012.x.",
                                          "host-00002.x.",
                                          "host-0001",
                                          "host-",
                                          "host-00012.x.",
                                          "",
                                          "host-0001\0"s,
                                          "host-0001\0\0b"s,
                                          "host-00012.x.zzzz",
                                          "host-00012.x.zzza",
                                          "host-\xc3\xa9t\xc3\xa9",
                                          "host-zeta",
                                          "host-\x7f",
                                          "hose"};
  Status st;
  for (size_t i = 0; i < names.size(); i++) {
    key::KeyBytes b{};
    // Counting down makes the map's key order the reverse of the list, so insertion order cannot
    // pass for sorting.
    b[0] = static_cast<uint8_t>(200 - i);  // keys in the opposite order of the list
    PeerStatus p;
    p.PublicKey = key::NodePublic::FromRaw32(b);
    p.DNSName = names[i];
    st.Peer[p.PublicKey] = p;
  }
  std::vector<const PeerStatus*> want;
  for (const auto& [k, p] : st.Peer) want.push_back(&p);
  // The reference order: the whole names compared as bytes, then the keys.
  std::sort(want.begin(), want.end(), [](const PeerStatus* a, const PeerStatus* b) {
    if (a->DNSName != b->DNSName) return a->DNSName < b->DNSName;
    return a->PublicKey < b->PublicKey;
  });
  EXPECT_EQ(SortPeers(&st), want);
}

TEST(Status, BackendStateText) {
  // The default state's text is "NoState".
  EXPECT_EQ(BackendState().String(), "NoState");
  EXPECT_EQ(BackendState(kRunning).String(), "Running");
  Status st;
  ASSERT_FALSE(lib::json::Unmarshal(R"({"BackendState":"NeedsLogin"})", st));
  EXPECT_TRUE(st.BackendState == kNeedsLogin);
  // Only the text form is accepted; a number is an error.
  EXPECT_TRUE(lib::json::Unmarshal(R"({"BackendState":3})", st));
}

TEST(Status, DecodingErrors) {
  Status st;
  // The error is prefixed with the member it came from, here from parsing a map key.
  EXPECT_EQ(lib::json::Unmarshal(R"({"Peer":{"nodekey:zz":{}}})", st).message(),
            R"(Peer: key: invalid hex in "nodekey": encoding/hex: invalid byte: U+007A 'z')");
  EXPECT_EQ(lib::json::Unmarshal(R"({"User":{"seven":{}}})", st).message(),
            "User: json: cannot unmarshal number seven into an integer map key");
  // Peer must be an object and the status itself must be an object; arrays are rejected.
  EXPECT_TRUE(lib::json::Unmarshal(R"({"Peer":[]})", st));
  EXPECT_TRUE(lib::json::Unmarshal("[]", st));
}

}  // namespace
}  // namespace quelmo::ipn
