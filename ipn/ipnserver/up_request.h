// The body of POST /localapi/up: the complete preferences to apply and the
// start-up configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/json/codec.h"
#include "types/ipn/prefs.h"

namespace quelmo::ipnserver {

// Start-up configuration sent along with the preferences on up.
struct Config {
  std::string ControlURL;
  std::string ControlKey;
  std::string AuthKey;
  std::string TUNMode;
  uint16_t Port = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("ControlURL", s.ControlURL, lib::json::kOmitEmpty);
    v("ControlKey", s.ControlKey, lib::json::kOmitEmpty);
    v("AuthKey", s.AuthKey, lib::json::kOmitEmpty);
    v("TUNMode", s.TUNMode, lib::json::kOmitEmpty);
    v("Port", s.Port, lib::json::kOmitEmpty);
  }
};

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
