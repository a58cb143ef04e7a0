// What a node tells the coordination server about its host.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "lib/json/netip_codec.h"
#include "lib/netip.h"
#include "types/opt/bool.h"

namespace quelmo::ovrelcfg {

namespace json = lib::json;

// None of these members is marked kOmitEmpty, so empty strings and a zero Port are still written.
struct Service {
  std::string Proto;
  uint16_t Port = 0;
  std::string HostName;
  std::string Service;
  std::string FQDN;
  std::string Comment;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Proto", s.Proto);
    v("Port", s.Port);
    v("HostName", s.HostName);
    v("Service", s.Service);
    v("FQDN", s.FQDN);
    v("Comment", s.Comment);
  }
};

// Only MappingVariesByDestIP lacks kOmitEmpty, so it is written as null when unset; every other
// member is left out when false, zero or empty.
struct NetInfo {
  opt::Bool MappingVariesByDestIP;
  bool WorkingUDP = false;
  bool WorkingIPv6 = false;
  bool WorkingICMPv4 = false;
  bool HavePortMap = false;
  bool UPnP = false;
  bool PMP = false;
  bool PCP = false;
  int64_t PreferredDERP = 0;
  // Encoded as a JSON object whose member names are the map's string keys.
  std::map<std::string, double> DERPLatency;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("MappingVariesByDestIP", s.MappingVariesByDestIP);
    v("WorkingUDP", s.WorkingUDP, json::kOmitEmpty);
    v("WorkingIPv6", s.WorkingIPv6, json::kOmitEmpty);
    v("WorkingICMPv4", s.WorkingICMPv4, json::kOmitEmpty);
    v("HavePortMap", s.HavePortMap, json::kOmitEmpty);
    v("UPnP", s.UPnP, json::kOmitEmpty);
    v("PMP", s.PMP, json::kOmitEmpty);
    v("PCP", s.PCP, json::kOmitEmpty);
    v("PreferredDERP", s.PreferredDERP, json::kOmitEmpty);
    v("DERPLatency", s.DERPLatency, json::kOmitEmpty);
  }
};

// Every member is marked kOmitEmpty, so the encoded object carries only the fields the node has
// filled in.
struct Hostinfo {
  std::string IPNVersion;
  std::string Hostname;
  std::string OS;
  std::string OSVersion;
  std::string Arch;
  // The node software's toolchain version.
  std::string GoVersion;
  std::string DeviceModel;
  std::vector<ovrelcfg::Service> Services;
  // Held as an optional, so having no network report at all is distinct from a report whose fields
  // are all default.
  std::optional<ovrelcfg::NetInfo> NetInfo;
  std::string Package;
  // Each prefix goes through the netip codec included above.
  std::vector<lib::netip::Prefix> RoutableIPs;
  bool ExitNodeSelection = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("IPNVersion", s.IPNVersion, json::kOmitEmpty);
    v("Hostname", s.Hostname, json::kOmitEmpty);
    v("OS", s.OS, json::kOmitEmpty);
    v("OSVersion", s.OSVersion, json::kOmitEmpty);
    v("Arch", s.Arch, json::kOmitEmpty);
    v("GoVersion", s.GoVersion, json::kOmitEmpty);
    v("DeviceModel", s.DeviceModel, json::kOmitEmpty);
    v("Services", s.Services, json::kOmitEmpty);
    v("NetInfo", s.NetInfo, json::kOmitEmpty);
    v("Package", s.Package, json::kOmitEmpty);
    v("RoutableIPs", s.RoutableIPs, json::kOmitEmpty);
    v("ExitNodeSelection", s.ExitNodeSelection, json::kOmitEmpty);
  }
};

}  // namespace quelmo::ovrelcfg
