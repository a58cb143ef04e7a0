// A large status with every member set goes daemon JSON -> Status -> output
// form -> Status, and is compared member by member at each step.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lib/json/decode.h"
#include "types/ipn/status.h"

namespace quelmo::ipn {
namespace {

namespace json = lib::json;
using lib::netip::Addr;

// Each member of a record as its own JSON text, in declaration order.
struct MemberTexts {
  // One (name, JSON text) pair per member, in the order Fields visits them.
  std::vector<std::pair<std::string, std::string>> members;
  template <class F>
  void operator()(const char* key, const F& value, unsigned = json::kNone) {
    members.emplace_back(key, json::Marshal(value));
  }
};

template <class T>
std::vector<std::pair<std::string, std::string>> Members(const T& v) {
  MemberTexts m;
  // Any record with a static Fields template works here.
  T::Fields(v, m);
  return m.members;
}

// Compares two records member by member, naming the members that differ;
// skips "Peer" (compared per peer).
template <class T>
void ExpectSameMembers(const T& want, const T& got, const std::string& where) {
  // Both lists come from the same Fields, so the same index names the same member; the size check
  // guards that.
  auto w = Members(want), g = Members(got);
  ASSERT_EQ(w.size(), g.size());
  for (size_t i = 0; i < w.size(); i++) {
    // Peer is skipped because thousands of peers would make one huge text; callers compare peers
    // one by one.
    if (w[i].first == "Peer") continue;
    EXPECT_EQ(g[i].second, w[i].second) << where << " member " << w[i].first;
  }
}

// Callers pass offsets in seconds, in steps of half an hour.
lib::Time At(int64_t unix, int64_t nsec, int offset) {
  return lib::Time::FromUnix(unix, nsec).In(offset);
}

PeerStatus MakePeer(int i) {
  PeerStatus p;
  key::KeyBytes b{};
  // The number is spread over two bytes, so up to 65536 peers get distinct keys.
  b[0] = static_cast<uint8_t>(i >> 8);
  b[1] = static_cast<uint8_t>(i);
  b[31] = 0x77;
  p.ID = "nPeer" + std::to_string(i);
  p.PublicKey = key::NodePublic::FromRaw32(b);
  p.HostName = "host-" + std::to_string(i);
  // Every 500th peer repeats a name, e.g. peers 7, 507 and 1007 all get host-7.lan.
  p.DNSName = "host-" + std::to_string(i % 500) + ".lan.";  // shared names too
  p.OS = i % 2 ? "linux" : "windows";
  p.OvrelIPs = {Addr::From4({100, 64, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}),
                lib::netip::ParseAddr("fd7a:115c:a1e0::" + std::to_string(i % 9999)).value};
  p.Tags = {"tag:a", "tag:" + std::to_string(i)};
  p.Online = i % 3 != 0;
  p.ExitNode = i % 7 == 0;
  p.ExitNodeOption = i % 5 == 0;
  p.Active = i % 2 == 0;
  // Offsets run from -7200 (i=0) to 9000 (i=9); e.g. i=3 gives 1*3600+1800 = 5400.
  const int offset = (i % 5 - 2) * 3600 + (i % 2) * 1800;
  // A non-zero fraction of a second makes the output form's truncation visible.
  p.LastSeen = At(1772330400 + i, (i * 7919) % 1000000000, offset);
  // Every eleventh peer has a zero LastHandshake, which the output form leaves out.
  p.LastHandshake = i % 11 == 0 ? lib::Time() : At(1772330000 + i, i * 1000, -offset);
  p.LastWrite = At(1772330500 + i, 1, 0);
  p.LastRead = At(1772330600 + i, 2, 3600);
  p.RxBytes = int64_t{i} * 1000003;
  // TxBytes is zero for multiples of four and otherwise a power of two up to 2^49, so both omitted
  // zeros and large values are covered.
  p.TxBytes = i % 4 == 0 ? 0 : int64_t{1} << (i % 50);
  // Together with the Relay line below, i%3 picks the path: 0 gives direct (CurAddr set), 1 gives
  // derp (only Relay), 2 gives none.
  if (i % 3 == 0) p.CurAddr = "192.0.2." + std::to_string(i % 250) + ":41641";
  if (i % 3 != 2) p.Relay = "r" + std::to_string(i % 20);
  p.PeerAPIURL = {"http://100.64.0.1:" + std::to_string(1000 + i)};
  p.InNetworkMap = i % 13 != 0;
  p.InRidavIZE = i % 17 != 0;
  p.Capabilities = {"https", "cap-" + std::to_string(i)};
  return p;
}

// Every member of Status is set, so no member can pass the comparisons merely by being empty.
Status MakeStatus(int peers) {
  Status st;
  st.Username = "alice";
  st.UpdateJob = ovrelcfg::UpdateJob{
      "u1", 1, "0.2.0", "running", "half way", At(1772330400, 0, 0), At(1772330401, 500, 0)};
  st.Settings = {{"allowRemoteUpdate", true}, {"autoInstall", false}};
  st.BackendState = BackendState(kRunning);
  st.Version = "0.2.0";
  st.TUN = true;
  st.OvrelIPs = {Addr::From4({100, 64, 0, 1}), lib::netip::ParseAddr("fd7a::1").value};
  ovrelcfg::Node self;
  self.ID = 1;
  self.StableID = "nSelf";
  self.Name = "me.lan.";
  self.User = 7;
  self.Addresses = std::vector<lib::netip::Prefix>{lib::netip::ParsePrefix("100.64.0.1/32").value};
  self.Created = At(1767225600, 0, 0);
  self.Online = opt::Bool::Of(true);
  st.Self = self;
  st.ExitNodeStatus =
      ExitNodeStatus{"nPeer7", "host-7", true, true, std::vector<Addr>{st.OvrelIPs[0]}};
  st.AdvertiseExitNode = true;
  st.ExitNodeApproved = true;
  // The <, > and & characters exercise the HTML escaping of the output form.
  st.Health = {"warning <1> & more"};
  st.RidavIZESuffix = "lan";
  st.CertDomains = {"me.lan"};
  st.CurrentOvrelnet = OvrelnetStatus{"home", "lan", true};
  for (int i = 0; i < peers; i++) {
    PeerStatus p = MakePeer(i);
    // MakePeer gives distinct keys, so no emplace is dropped.
    st.Peer.emplace(p.PublicKey, std::move(p));
  }
  for (int u = 1; u <= 12; u++) {
    st.User[u] =
        UserProfile{u, "user" + std::to_string(u) + "@example.com", "User " + std::to_string(u),
                    u % 2 ? "https://pics.example/" + std::to_string(u) : ""};
  }
  st.NetInfo = NetInfo{true, true, true, true, true, true, 3};
  st.DERPLatency = {{"1-v4", 0.0123}, {"2-v6", 0.25}, {"10-v4", 1e-7}};
  return st;
}

// The daemon's JSON: the read form of every member.
std::string ReadForm(const Status& st) {
  // Status::Fields is called directly, bypassing the Codec<ipn::Status> specialization that would
  // write the output form.
  json::Writer w;
  json::FieldEncoder enc(w);
  w.BeginObject();
  Status::Fields(st, enc);
  w.EndObject();
  return w.take();
}

// What the output form keeps of a peer.
PeerStatus OutputView(PeerStatus p) {
  // OutputView applies to the expected peer what WritePeer drops or shortens, so output-form peers
  // can be compared with ==.
  p.LastSeen = p.LastSeen.Truncate(std::chrono::seconds(1));
  p.LastHandshake = p.LastHandshake.Truncate(std::chrono::seconds(1));
  p.LastWrite = lib::Time();
  p.LastRead = lib::Time();
  p.PeerAPIURL.clear();
  p.Capabilities.clear();
  return p;
}

TEST(StatusRoundTrip, ThousandsOfPeersMemberByMember) {
  const int kPeers = 3000;
  const Status original = MakeStatus(kPeers);

  Status decoded;
  // A false error means success.
  ASSERT_FALSE(json::Unmarshal(ReadForm(original), decoded));
  ExpectSameMembers(original, decoded, "read form");
  ASSERT_EQ(decoded.Peer.size(), static_cast<size_t>(kPeers));
  for (const auto& [k, p] : original.Peer) {
    auto it = decoded.Peer.find(k);
    ASSERT_NE(it, decoded.Peer.end()) << k.String();
    // Whole peers are compared with == first, and member-by-member detail is built only for a
    // mismatch, which keeps 3000 peers cheap.
    if (it->second != p) ExpectSameMembers(p, it->second, "read form peer " + k.String());
  }

  // HTML escaping and indentation make sure the reader copes with both when the text is read back.
  const std::string output = json::Marshal(decoded, {.escape_html = true, .indent = "  "});
  Status again;
  ASSERT_FALSE(json::Unmarshal(output, again));
  ExpectSameMembers(decoded, again, "output form");
  ASSERT_EQ(again.Peer.size(), static_cast<size_t>(kPeers));
  for (const auto& [k, p] : decoded.Peer) {
    auto it = again.Peer.find(k);
    ASSERT_NE(it, again.Peer.end()) << k.String();
    const PeerStatus want = OutputView(p);
    if (it->second != want) ExpectSameMembers(want, it->second, "output form peer " + k.String());
  }
  // The output form is stable once read back.
  EXPECT_EQ(json::Marshal(again, {.escape_html = true, .indent = "  "}), output);
}

}  // namespace
}  // namespace quelmo::ipn
