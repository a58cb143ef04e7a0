// The body of POST /localapi/up: the complete preferences to apply and the
// start-up configuration.
#pragma once

#include <optional>

#include "ipn/ipnserver/client.h"
#include "lib/json/codec.h"
#include "types/ipn/prefs.h"

namespace quelmo::ipnserver {

struct UpRequest {
  std::optional<ipn::Prefs> Prefs;
  ipnserver::Config Config;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Prefs", s.Prefs, lib::json::kOmitEmpty);
    v("Config", s.Config);
  }
};

}  // namespace quelmo::ipnserver
