// A node as the coordination server describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/json/bytes.h"
#include "lib/json/codec.h"
#include "lib/json/netip_codec.h"
#include "lib/json/time_codec.h"
#include "lib/netip.h"
#include "lib/time.h"
#include "types/key/keys.h"
#include "types/opt/bool.h"
#include "types/ovrelcfg/hostinfo.h"
#include "types/ovrelcfg/ids.h"

namespace quelmo::ovrelcfg {

namespace json = lib::json;

// ID, StableID, Name, User, Key, Machine, DiscoKey, Addresses, Created and Online carry no omit
// flag and are always written; the other members are left out when empty.
struct Node {
  NodeID ID = 0;
  StableNodeID StableID;
  // The node's DNS name.
  std::string Name;
  UserID User = 0;
  // A zero key still encodes as "nodekey:" and 64 zeros, and text with any other prefix fails to
  // decode.
  key::NodePublic Key;
  lib::json::Bytes KeySignature;
  std::optional<lib::Time> KeyExpiry;
  key::MachinePublic Machine;
  key::DiscoPublic DiscoKey;
  // Absent and empty lists are told apart (null versus []).
  std::optional<std::vector<lib::netip::Prefix>> Addresses;
  std::vector<lib::netip::Prefix> AllowedIPs;
  std::vector<std::string> Endpoints;
  int64_t HomeDERP = 0;
  std::optional<ovrelcfg::Hostinfo> Hostinfo;
  lib::Time Created;
  std::vector<std::string> Capabilities;
  std::vector<std::string> Tags;
  // An unset Online is written as null, and a null read back clears it.
  opt::Bool Online;
  std::optional<lib::Time> LastSeen;
  bool Expired = false;
  bool MachineAuthorized = false;
  bool IsExitNode = false;

  // Name without its trailing "." and cut before the first "." (nas.lan. gives nas).
  std::string DisplayName() const;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("ID", s.ID);
    v("StableID", s.StableID);
    v("Name", s.Name);
    v("User", s.User);
    v("Key", s.Key);
    v("KeySignature", s.KeySignature, json::kOmitEmpty);
    v("KeyExpiry", s.KeyExpiry, json::kOmitEmpty);
    v("Machine", s.Machine);
    v("DiscoKey", s.DiscoKey);
    // Addresses has no omit flag, so an absent list is still written; this keeps absent and empty
    // lists apart on the wire.
    v("Addresses", s.Addresses);
    v("AllowedIPs", s.AllowedIPs, json::kOmitEmpty);
    v("Endpoints", s.Endpoints, json::kOmitEmpty);
    v("HomeDERP", s.HomeDERP, json::kOmitEmpty);
    v("Hostinfo", s.Hostinfo, json::kOmitEmpty);
    v("Created", s.Created);
    v("Capabilities", s.Capabilities, json::kOmitEmpty);
    v("Tags", s.Tags, json::kOmitEmpty);
    v("Online", s.Online);
    v("LastSeen", s.LastSeen, json::kOmitEmpty);
    v("Expired", s.Expired, json::kOmitEmpty);
    v("MachineAuthorized", s.MachineAuthorized, json::kOmitEmpty);
    v("IsExitNode", s.IsExitNode, json::kOmitEmpty);
  }
};

}  // namespace quelmo::ovrelcfg
