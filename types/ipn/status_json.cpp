// The output form of a status, used by every JSON output of one. It differs
// from the read form: an empty "BackendState" is left out, "Settings" comes
// before "UpdateJob", and each peer is written in a shorter shape with its
// "PathType", its last contact times to the second in the offset they were
// received with, and without its write/read times, service URLs and
// capabilities.
#include "types/ipn/status.h"

namespace quelmo::ipn {
namespace {

void WritePeer(json::Writer& w, const PeerStatus& p) {
  json::FieldEncoder field(w);
  w.BeginObject();
  field("ID", p.ID, json::kOmitEmpty);
  field("PublicKey", p.PublicKey.String(), json::kOmitEmpty);
  field("HostName", p.HostName, json::kOmitEmpty);
  field("DNSName", p.DNSName, json::kOmitEmpty);
  field("OS", p.OS, json::kOmitEmpty);
  field("OvrelIPs", p.OvrelIPs, json::kOmitEmpty);
  field("Tags", p.Tags, json::kOmitEmpty);
  field("Online", p.Online);
  field("ExitNode", p.ExitNode, json::kOmitEmpty);
  field("ExitNodeOption", p.ExitNodeOption, json::kOmitEmpty);
  field("Active", p.Active, json::kOmitEmpty);
  if (!p.LastSeen.IsZero()) {
    w.Key(json::Name("LastSeen"));
    w.String(p.LastSeen.RFC3339Text(false).view());
  }
  if (!p.LastHandshake.IsZero()) {
    w.Key(json::Name("LastHandshake"));
    w.String(p.LastHandshake.RFC3339Text(false).view());
  }
  field("RxBytes", p.RxBytes, json::kOmitEmpty);
  field("TxBytes", p.TxBytes, json::kOmitEmpty);
  field("CurAddr", p.CurAddr, json::kOmitEmpty);
  field("Relay", p.Relay, json::kOmitEmpty);
  field("InNetworkMap", p.InNetworkMap, json::kOmitEmpty);
  field("InRidavIZE", p.InRidavIZE, json::kOmitEmpty);
  field("PathType", PathTypeOf(p), json::kOmitEmpty);
  w.EndObject();
}

}  // namespace

void Status::MarshalJSON(json::Writer& w) const {
  json::FieldEncoder field(w);
  w.BeginObject();
  field("Username", Username, json::kOmitEmpty);
  field("Settings", Settings, json::kOmitEmpty);
  field("UpdateJob", UpdateJob, json::kOmitEmpty);
  field("BackendState", BackendState, json::kOmitEmpty);
  field("Version", Version, json::kOmitEmpty);
  field("TUN", TUN, json::kOmitEmpty);
  field("OvrelIPs", OvrelIPs, json::kOmitEmpty);
  field("Self", Self, json::kOmitEmpty);
  field("ExitNodeStatus", ExitNodeStatus, json::kOmitEmpty);
  field("AdvertiseExitNode", AdvertiseExitNode, json::kOmitEmpty);
  field("ExitNodeApproved", ExitNodeApproved, json::kOmitEmpty);
  field("Health", Health, json::kOmitEmpty);
  field("RidavIZESuffix", RidavIZESuffix, json::kOmitEmpty);
  field("CertDomains", CertDomains, json::kOmitEmpty);
  field("CurrentOvrelnet", CurrentOvrelnet, json::kOmitEmpty);
  if (!Peer.empty()) {
    w.Key(json::Name("Peer"));
    w.BeginObject();
    // The map is ordered by key bytes, which is the order of the key texts.
    for (const auto& [k, p] : Peer) {
      w.Key(k.MarshalText());
      WritePeer(w, p);
    }
    w.EndObject();
  }
  field("User", User, json::kOmitEmpty);
  field("NetInfo", NetInfo, json::kOmitEmpty);
  field("DERPLatency", DERPLatency, json::kOmitEmpty);
  w.EndObject();
}

}  // namespace quelmo::ipn
