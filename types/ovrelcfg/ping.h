// The ping exchange with the daemon.
#pragma once

#include <cstdint>
#include <string>

#include "lib/duration.h"
#include "lib/json/codec.h"
#include "lib/json/duration_codec.h"
#include "types/ovrelcfg/ids.h"

namespace quelmo::ovrelcfg {

namespace json = lib::json;

struct PingRequest {
  std::string URL;
  std::string IP;
  PingType Type;
  lib::Duration Timeout{0};
  int64_t Size = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("URL", s.URL, json::kOmitEmpty);
    v("IP", s.IP, json::kOmitEmpty);
    v("Type", s.Type);
    v("Timeout", s.Timeout, json::kOmitEmpty);
    v("Size", s.Size, json::kOmitEmpty);
  }
};

struct PingResult {
  // The peer address that answered.
  std::string IP;
  // Non-empty when the ping failed.
  std::string Err;
  lib::Duration Latency{0};
  // The relay region used, 0 when direct.
  int64_t DERPRegionID = 0;
  // The direct UDP endpoint used.
  std::string Endpoint;
  PingType Type;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("IP", s.IP);
    v("Err", s.Err, json::kOmitEmpty);
    v("Latency", s.Latency, json::kOmitEmpty);
    v("DERPRegionID", s.DERPRegionID, json::kOmitEmpty);
    v("Endpoint", s.Endpoint, json::kOmitEmpty);
    v("Type", s.Type);
  }
};

}  // namespace quelmo::ovrelcfg
