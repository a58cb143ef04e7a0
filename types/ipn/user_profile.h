// A user as the coordination server describes it.
#pragma once

#include <string>

#include "lib/json/codec.h"
#include "types/ovrelcfg/ids.h"

namespace quelmo::ipn {

// A user's identity as the coordination server sends it.
struct UserProfile {
  ovrelcfg::UserID ID = 0;
  ovrelcfg::LoginName LoginName;
  std::string DisplayName;
  std::string ProfilePicURL;

  // ID is written even when zero; LoginName, DisplayName and ProfilePicURL are left out when
  // empty.
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("ID", s.ID);
    v("LoginName", s.LoginName, lib::json::kOmitEmpty);
    v("DisplayName", s.DisplayName, lib::json::kOmitEmpty);
    v("ProfilePicURL", s.ProfilePicURL, lib::json::kOmitEmpty);
  }

  // Two profiles are equal when all four members are equal.
  friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

}  // namespace quelmo::ipn
