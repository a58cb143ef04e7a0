// The daemon's acknowledgement: an empty object on success, "Error" on refusal.
#pragma once

#include <string>

#include "lib/json/codec.h"

namespace quelmo::ipn {

struct Ack {
  std::string Error;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Error", s.Error, lib::json::kOmitEmpty);
  }
};

}  // namespace quelmo::ipn
