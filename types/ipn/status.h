// The node status the daemon reports, with its peers. It is read with the
// usual record rules and written in its own output form (MarshalJSON), which
// reads back as a Status too.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/codec.h"
#include "lib/json/int_key.h"
#include "lib/json/netip_codec.h"
#include "lib/json/time_codec.h"
#include "lib/netip.h"
#include "lib/time.h"
#include "types/ipn/backend_state.h"
#include "types/ipn/user_profile.h"
#include "types/key/keys.h"
#include "types/ovrelcfg/ids.h"
#include "types/ovrelcfg/node.h"
#include "types/ovrelcfg/update_job.h"

namespace quelmo::ipn {

namespace json = lib::json;

// How traffic reaches a peer: "direct", "derp" or "none".
using PathType = std::string;

struct PeerStatus {
  ovrelcfg::StableNodeID ID;
  key::NodePublic PublicKey;
  std::string HostName;
  // With a trailing ".".
  std::string DNSName;
  std::string OS;
  std::vector<lib::netip::Addr> OvrelIPs;
  std::vector<std::string> Tags;
  // Connected to the coordination server.
  bool Online = false;
  // This node uses the peer as its exit node.
  bool ExitNode = false;
  bool ExitNodeOption = false;
  // Traffic with the peer right now.
  bool Active = false;
  lib::Time LastSeen;
  lib::Time LastHandshake;
  lib::Time LastWrite;
  lib::Time LastRead;
  int64_t RxBytes = 0;
  int64_t TxBytes = 0;
  // The direct UDP endpoint in use, empty when not direct.
  std::string CurAddr;
  // The relay region in use.
  std::string Relay;
  std::vector<std::string> PeerAPIURL;
  bool InNetworkMap = false;
  bool InRidavIZE = false;
  std::vector<std::string> Capabilities;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("ID", s.ID);
    v("PublicKey", s.PublicKey);
    v("HostName", s.HostName);
    v("DNSName", s.DNSName);
    v("OS", s.OS, json::kOmitEmpty);
    v("OvrelIPs", s.OvrelIPs);
    v("Tags", s.Tags, json::kOmitEmpty);
    v("Online", s.Online);
    v("ExitNode", s.ExitNode, json::kOmitEmpty);
    v("ExitNodeOption", s.ExitNodeOption, json::kOmitEmpty);
    v("Active", s.Active, json::kOmitEmpty);
    v("LastSeen", s.LastSeen, json::kOmitEmpty);
    v("LastHandshake", s.LastHandshake, json::kOmitEmpty);
    v("LastWrite", s.LastWrite, json::kOmitEmpty);
    v("LastRead", s.LastRead, json::kOmitEmpty);
    v("RxBytes", s.RxBytes);
    v("TxBytes", s.TxBytes);
    v("CurAddr", s.CurAddr, json::kOmitEmpty);
    v("Relay", s.Relay, json::kOmitEmpty);
    v("PeerAPIURL", s.PeerAPIURL, json::kOmitEmpty);
    v("InNetworkMap", s.InNetworkMap);
    v("InRidavIZE", s.InRidavIZE);
    v("Capabilities", s.Capabilities, json::kOmitEmpty);
  }

  friend bool operator==(const PeerStatus&, const PeerStatus&) = default;
};

// "direct" with a direct endpoint, else "derp" with a relay, else "none".
PathType PathTypeOf(const PeerStatus& peer);

struct ExitNodeStatus {
  ovrelcfg::StableNodeID ID;
  std::string Name;
  bool Approved = false;
  bool Online = false;
  std::optional<std::vector<lib::netip::Addr>> OvrelIPs;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("ID", s.ID);
    v("Name", s.Name);
    v("Approved", s.Approved);
    v("Online", s.Online, json::kOmitEmpty);
    v("OvrelIPs", s.OvrelIPs);
  }
};

struct OvrelnetStatus {
  std::string Name;
  std::string RidavIZESuffix;
  bool RidavIZEEnabled = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Name", s.Name, json::kOmitEmpty);
    v("RidavIZESuffix", s.RidavIZESuffix, json::kOmitEmpty);
    v("RidavIZEEnabled", s.RidavIZEEnabled, json::kOmitEmpty);
  }
};

// Local network facts.
struct NetInfo {
  bool MappingVariesByDestIP = false;
  bool WorkingUDP = false;
  bool WorkingIPv6 = false;
  bool UPnP = false;
  bool PMP = false;
  bool PCP = false;
  // The preferred relay region.
  int64_t PreferredDERP = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("MappingVariesByDestIP", s.MappingVariesByDestIP);
    v("WorkingUDP", s.WorkingUDP);
    v("WorkingIPv6", s.WorkingIPv6);
    v("UPnP", s.UPnP);
    v("PMP", s.PMP);
    v("PCP", s.PCP);
    v("PreferredDERP", s.PreferredDERP);
  }
};

struct Status {
  std::string Username;
  std::optional<ovrelcfg::UpdateJob> UpdateJob;
  // The node's public settings by name.
  std::map<std::string, bool> Settings;
  ipn::BackendState BackendState;
  std::string Version;
  bool TUN = false;
  std::vector<lib::netip::Addr> OvrelIPs;
  std::optional<ovrelcfg::Node> Self;
  std::optional<ipn::ExitNodeStatus> ExitNodeStatus;
  bool AdvertiseExitNode = false;
  bool ExitNodeApproved = false;
  std::vector<std::string> Health;
  std::string RidavIZESuffix;
  std::vector<std::string> CertDomains;
  std::optional<OvrelnetStatus> CurrentOvrelnet;
  // All peers, keyed by their node key.
  std::map<key::NodePublic, PeerStatus> Peer;
  // Users referenced by peers.
  std::map<ovrelcfg::UserID, UserProfile> User;
  std::optional<ipn::NetInfo> NetInfo;
  // Relay latencies by region name.
  std::map<std::string, double> DERPLatency;

  // The output form: see the comment in status_json.cpp.
  void MarshalJSON(json::Writer& w) const;

  // The read form.
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Username", s.Username, json::kOmitEmpty);
    v("UpdateJob", s.UpdateJob, json::kOmitEmpty);
    v("Settings", s.Settings, json::kOmitEmpty);
    v("BackendState", s.BackendState);
    v("Version", s.Version, json::kOmitEmpty);
    v("TUN", s.TUN, json::kOmitEmpty);
    v("OvrelIPs", s.OvrelIPs, json::kOmitEmpty);
    v("Self", s.Self, json::kOmitEmpty);
    v("ExitNodeStatus", s.ExitNodeStatus, json::kOmitEmpty);
    v("AdvertiseExitNode", s.AdvertiseExitNode, json::kOmitEmpty);
    v("ExitNodeApproved", s.ExitNodeApproved, json::kOmitEmpty);
    v("Health", s.Health, json::kOmitEmpty);
    v("RidavIZESuffix", s.RidavIZESuffix, json::kOmitEmpty);
    v("CertDomains", s.CertDomains, json::kOmitEmpty);
    v("CurrentOvrelnet", s.CurrentOvrelnet, json::kOmitEmpty);
    v("Peer", s.Peer, json::kOmitEmpty);
    v("User", s.User, json::kOmitEmpty);
    v("NetInfo", s.NetInfo, json::kOmitEmpty);
    v("DERPLatency", s.DERPLatency, json::kOmitEmpty);
  }
};

// The peers in display order: by DNSName, then by the text of PublicKey.
// A null status gives an empty list. The pointers point into *st.
std::vector<const PeerStatus*> SortPeers(const Status* st);

}  // namespace quelmo::ipn

namespace quelmo::lib::json {

// Every JSON output of a status uses the output form; reading takes the read form.
template <>
struct Codec<ipn::Status> {
  static void Encode(Writer& w, const ipn::Status& s) { s.MarshalJSON(w); }
};

}  // namespace quelmo::lib::json
