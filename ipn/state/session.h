// The account session kept on disk after a login, so that later commands act
// as the account without asking again: the session file's record, and the file
// itself in the state directory, readable only by its owner and replaced
// atomically.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "lib/error.h"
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

// The session file of a state directory.
std::string SessionPath(std::string_view dir);

// The stored session. A missing file is accounts::ErrNotLoggedIn(); a corrupt
// file, one of another format version or one without a token is refused and
// left where it is.
lib::Result<Session> LoadSession(const std::string& dir);

// Writes the record (its Version set to 1) in place of the session file.
lib::Error StoreSession(const std::string& dir, Session& session);

// Deletes the session file and what interrupted writes of it left behind; a
// missing file is fine.
lib::Error ForgetSession(const std::string& dir);

// Deletes only what interrupted writes of the session file left behind.
lib::Error RemoveSessionTemporaries(const std::string& dir);

// Creates the directory and its parents (mode 0700) and takes group and other
// access away from it if it has any.
lib::Error EnsureOwnerOnlyDir(const std::string& dir);

}  // namespace quelmo::state
