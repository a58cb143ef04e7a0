// The account session kept on disk after a login: the whole content of the
// session file, so that later commands act as the account without asking again.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "lib/json/codec.h"
#include "lib/json/time_codec.h"
#include "lib/time.h"

namespace quelmo::state {

// A node credential minted for this machine with the session.
struct SessionNodeKey {
  std::string Value;
  lib::Time Created;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("value", s.Value);
    v("created", s.Created);
  }
};

struct Session {
  int64_t Version = 0;  // always 1 when written
  std::string ControlURL;
  std::string ControlKey;  // "controlkey:" text form, pinned by `up`
  std::string Token;
  std::string Account;  // user name
  bool Admin = false;
  lib::Time Expires;  // as the server said; the zero instant when unknown
  std::map<std::string, SessionNodeKey> NodeKeys;  // by node name

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("version", s.Version);
    v("controlUrl", s.ControlURL);
    v("controlKey", s.ControlKey, lib::json::kOmitEmpty);
    v("token", s.Token);
    v("account", s.Account, lib::json::kOmitEmpty);
    v("admin", s.Admin, lib::json::kOmitEmpty);
    v("expires", s.Expires);
    v("nodeKeys", s.NodeKeys, lib::json::kOmitEmpty);
  }
};

}  // namespace quelmo::state
