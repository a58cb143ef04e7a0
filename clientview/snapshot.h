// What a front end shows of the node: Chinese labels, hints and per-device
// state and path texts, so the desktop app and the command line use the same
// words (build.h makes one from a status).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/codec.h"
#include "lib/json/time_codec.h"
#include "lib/time.h"
#include "types/ipn/status.h"
#include "types/ovrelcfg/update_job.h"

namespace quelmo::clientview {

// Shown where a name or address is missing (an em dash).
inline constexpr char kNone[] = "—";

// Path texts of a peer row.
inline constexpr char kPathDirect[] = "直连";
inline constexpr char kPathRelay[] = "中继";

// One device row.
struct Peer {
  std::string ID;
  std::string Name;
  std::string DNSName;
  std::string Address;
  std::string OS;
  // False whenever this node is not connected, whatever the daemon says.
  bool Online = false;
  std::string State;
  std::string Path;
  lib::Time LastSeen;
  int64_t RxBytes = 0;
  int64_t TxBytes = 0;
  bool ExitNodeOption = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("ID", s.ID);
    v("Name", s.Name);
    v("DNSName", s.DNSName);
    v("Address", s.Address);
    v("OS", s.OS);
    v("Online", s.Online);
    v("State", s.State);
    v("Path", s.Path);
    v("LastSeen", s.LastSeen);
    v("RxBytes", s.RxBytes);
    v("TxBytes", s.TxBytes);
    v("ExitNodeOption", s.ExitNodeOption);
  }
};

// A peer that offers itself as an exit node.
struct ExitNode {
  std::string ID;
  std::string Name;
  std::string Address;
  bool Online = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("ID", s.ID);
    v("Name", s.Name);
    v("Address", s.Address);
    v("Online", s.Online);
  }
};

struct Snapshot {
  std::optional<ovrelcfg::UpdateJob> UpdateJob;
  std::string Username;
  std::optional<std::map<std::string, bool>> Settings;
  std::string AdminURL;
  int Schema = 1;
  std::string BackendState;
  std::string Version;
  bool Connected = false;
  std::string Label;
  std::string Node = kNone;
  std::string Address = kNone;
  std::string DNSName;
  std::string Network = kNone;
  std::string DNS;
  std::string Traffic;
  std::vector<std::string> Health;
  std::string Hint;
  std::vector<Peer> Peers;
  // Null only when there was no status at all.
  std::optional<std::vector<ExitNode>> ExitNodes;
  std::string ExitNodeID;
  std::string ExitNodeName;
  bool AdvertiseExitNode = false;
  bool ExitNodeApproved = false;

  // A copy whose Peers keep only the rows that are online (when asked) and
  // whose name, DNS name, address or OS contains the query, ignoring case and
  // the query's surrounding blanks.
  Snapshot Filter(std::string_view query, bool online_only) const;

  // Eight lines for a plain-text report: label, device, address, DNS name,
  // network, traffic, health and hint.
  std::string Summary() const;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("UpdateJob", s.UpdateJob);
    v("Username", s.Username);
    v("Settings", s.Settings);
    v("AdminURL", s.AdminURL);
    v("Schema", s.Schema);
    v("BackendState", s.BackendState);
    v("Version", s.Version);
    v("Connected", s.Connected);
    v("Label", s.Label);
    v("Node", s.Node);
    v("Address", s.Address);
    v("DNSName", s.DNSName);
    v("Network", s.Network);
    v("DNS", s.DNS);
    v("Traffic", s.Traffic);
    v("Health", s.Health);
    v("Hint", s.Hint);
    v("Peers", s.Peers);
    v("ExitNodes", s.ExitNodes);
    v("ExitNodeID", s.ExitNodeID);
    v("ExitNodeName", s.ExitNodeName);
    v("AdvertiseExitNode", s.AdvertiseExitNode);
    v("ExitNodeApproved", s.ExitNodeApproved);
  }
};

}  // namespace quelmo::clientview
