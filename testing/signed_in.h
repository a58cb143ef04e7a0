// A session on the stand-in coordination server, stored as `quelmo login`
// leaves it, for tests of commands that act as the account. Inline, so that
// only those tests link the session store.
#pragma once

#include <string>

#include "ipn/state/session.h"
#include "lib/error.h"
#include "lib/format.h"
#include "testing/fake_control.h"

namespace quelmo::testing {

// Signs `user` in on `control` and stores that session in `dir`.
inline lib::Error StoreSignedInSession(FakeControl& control, const std::string& dir,
                                       const std::string& user, const std::string& password) {
  Reply r = control.state().Login({{"username", user}, {"password", password}});
  if (r.status != 200) return lib::Errorf("signing %s in: %s", user, r.body.dump());
  state::Session s;
  s.ControlURL = control.url();
  s.Token = r.body["token"].get<std::string>();
  s.Account = user;
  return state::StoreSession(dir, s);
}

}  // namespace quelmo::testing
