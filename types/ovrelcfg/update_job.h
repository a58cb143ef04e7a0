// A software update the node is running or ran.
#pragma once

#include <string>

#include "lib/json/codec.h"
#include "lib/json/time_codec.h"
#include "lib/time.h"
#include "types/ovrelcfg/ids.h"

namespace quelmo::ovrelcfg {

namespace json = lib::json;

// UpdateJob uses lower-case JSON keys except nodeID, and Fields lists the keys in the order they
// are written.
struct UpdateJob {
  std::string ID;
  ovrelcfg::NodeID NodeID = 0;
  std::string Target;
  std::string State;
  std::string Message;
  lib::Time Created;
  lib::Time Updated;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("id", s.ID);
    v("nodeID", s.NodeID);
    v("target", s.Target);
    v("state", s.State);
    // Only message is dropped when empty; every other key is always written.
    v("message", s.Message, json::kOmitEmpty);
    v("created", s.Created);
    v("updated", s.Updated);
  }
};

}  // namespace quelmo::ovrelcfg
