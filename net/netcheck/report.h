// The daemon's connectivity probe report.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/duration.h"
#include "lib/json/codec.h"
#include "lib/json/duration_codec.h"
#include "lib/json/int_key.h"
#include "lib/json/netip_codec.h"
#include "lib/json/time_codec.h"
#include "lib/netip.h"
#include "lib/time.h"

namespace quelmo::netcheck {

struct Report {
  bool UDPv4 = false;
  bool UDPv6 = false;
  bool MappingVariesByDestIP = false;
  // The zero value when unknown.
  lib::netip::AddrPort PublicV4;
  lib::netip::AddrPort PublicV6;
  // Absent and empty are told apart (null versus []), as are the maps below.
  std::optional<std::vector<lib::netip::AddrPort>> LocalEndpoints;
  int64_t PreferredDERP = 0;
  // By relay region ID.
  std::optional<std::map<int64_t, lib::Duration>> RegionLatency;
  std::optional<std::map<int64_t, std::string>> Errors;
  lib::Time CheckedAt;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("UDPv4", s.UDPv4);
    v("UDPv6", s.UDPv6);
    v("MappingVariesByDestIP", s.MappingVariesByDestIP);
    v("PublicV4", s.PublicV4);
    v("PublicV6", s.PublicV6);
    v("LocalEndpoints", s.LocalEndpoints);
    v("PreferredDERP", s.PreferredDERP);
    v("RegionLatency", s.RegionLatency);
    v("Errors", s.Errors);
    v("CheckedAt", s.CheckedAt);
  }
};

}  // namespace quelmo::netcheck
