// A device this node can send to, as the daemon lists it.
#pragma once

#include <string>

#include "lib/json/codec.h"

namespace quelmo::filedrop {

struct Target {
  std::string Name;
  std::string DNSName;
  std::string Address;  // the device's ovrelnet address in text form
  std::string OS;
  bool Online = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name);
    v("dnsName", s.DNSName);
    v("address", s.Address);
    v("os", s.OS, lib::json::kOmitEmpty);
    v("online", s.Online);
  }
};

}  // namespace quelmo::filedrop
