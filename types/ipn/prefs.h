// The node's preferences: read from the daemon, changed and sent back whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/error.h"
#include "lib/json/codec.h"
#include "lib/json/netip_codec.h"
#include "lib/netip.h"
#include "types/ipn/user_profile.h"
#include "types/key/keys.h"
#include "types/ovrelcfg/ids.h"

namespace quelmo::ipn {

namespace json = lib::json;

// Preference records keep the members this client does not know (a newer
// daemon's), so sending them back never resets what it cannot see.
struct AutoUpdatePrefs {
  bool Check = false;
  json::UnknownMembers Unknown;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Check", s.Check, json::kOmitEmpty);
  }
};

// Node credentials. The private keys are written in full whenever preferences
// carrying them are written, which is what the daemon expects back.
struct Persist {
  key::NodePrivate PrivateNodeKey;
  key::NodePrivate OldPrivateNodeKey;
  ipn::UserProfile UserProfile;
  std::string NetworkLockKey;
  json::UnknownMembers Unknown;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("PrivateNodeKey", s.PrivateNodeKey);
    v("OldPrivateNodeKey", s.OldPrivateNodeKey);
    v("UserProfile", s.UserProfile);
    v("NetworkLockKey", s.NetworkLockKey, json::kOmitEmpty);
  }
};

struct Prefs {
  // Administrators may request an update of this node.
  bool AllowRemoteUpdate = false;
  // Stable updates install automatically.
  bool AutoInstall = false;
  std::string ControlURL;
  // The pinned coordination server key.
  key::ControlPublic ControlKey;
  uint16_t ListenPort = 0;
  // Accept all routes through the exit node.
  bool RouteAll = false;
  ovrelcfg::StableNodeID ExitNodeID;
  // The zero Addr when absent.
  lib::netip::Addr ExitNodeIP;
  bool ExitNodeAllowLANAccess = false;
  bool ExitNodeAllowLocalAccess = false;
  bool WantRunning = false;
  bool LoggedOut = false;
  // Refuse incoming connections.
  bool ShieldsUp = false;
  std::vector<lib::netip::Prefix> AdvertiseRoutes;
  bool AdvertiseExitNode = false;
  std::string Hostname;
  // Use the ovrelnet's DNS.
  bool CorpDNS = false;
  bool AcceptRoutes = false;
  bool NoSNAT = false;
  std::string NetfilterMode;
  bool RunSSH = false;
  std::string ProfileName;
  std::optional<ipn::Persist> Persist;
  std::optional<AutoUpdatePrefs> AutoUpdate;
  json::UnknownMembers Unknown;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("AllowRemoteUpdate", s.AllowRemoteUpdate, json::kOmitEmpty);
    v("AutoInstall", s.AutoInstall, json::kOmitEmpty);
    v("ControlURL", s.ControlURL, json::kOmitEmpty);
    v("ControlKey", s.ControlKey);
    v("ListenPort", s.ListenPort, json::kOmitEmpty);
    v("RouteAll", s.RouteAll, json::kOmitEmpty);
    v("ExitNodeID", s.ExitNodeID, json::kOmitEmpty);
    v("ExitNodeIP", s.ExitNodeIP, json::kOmitEmpty);
    v("ExitNodeAllowLANAccess", s.ExitNodeAllowLANAccess, json::kOmitEmpty);
    v("ExitNodeAllowLocalAccess", s.ExitNodeAllowLocalAccess, json::kOmitEmpty);
    v("WantRunning", s.WantRunning, json::kOmitEmpty);
    v("LoggedOut", s.LoggedOut, json::kOmitEmpty);
    v("ShieldsUp", s.ShieldsUp, json::kOmitEmpty);
    v("AdvertiseRoutes", s.AdvertiseRoutes, json::kOmitEmpty);
    v("AdvertiseExitNode", s.AdvertiseExitNode, json::kOmitEmpty);
    v("Hostname", s.Hostname, json::kOmitEmpty);
    v("CorpDNS", s.CorpDNS, json::kOmitEmpty);
    v("AcceptRoutes", s.AcceptRoutes, json::kOmitEmpty);
    v("NoSNAT", s.NoSNAT, json::kOmitEmpty);
    v("NetfilterMode", s.NetfilterMode, json::kOmitEmpty);
    v("RunSSH", s.RunSSH, json::kOmitEmpty);
    v("ProfileName", s.ProfileName, json::kOmitEmpty);
    v("Persist", s.Persist, json::kOmitEmpty);
    v("AutoUpdate", s.AutoUpdate, json::kOmitEmpty);
  }
};

// The first inconsistency of the preferences, or none; a null p is one too.
lib::Error CheckValidity(const Prefs* p);

}  // namespace quelmo::ipn
