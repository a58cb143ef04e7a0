// What the parts of the stand-in coordination server's state answer alike:
// refusals and instants, written as the server writes them.
#pragma once

#include <string>
#include <utility>

#include "lib/time.h"
#include "testing/control_state.h"

namespace quelmo::testing {

inline Reply Fail(int status, std::string message, std::string code = "", bool mfa = false) {
  return {status, Json{{"error", std::move(message)}, {"mfaRequired", mfa}, {"code", code}}};
}

// The answer to a token that names no live session.
inline Reply Unauthorized() { return Fail(401, "session expired or revoked", "session_invalid"); }

inline std::string Stamp(const lib::Time& t) { return t.FormatRFC3339Nano(); }

}  // namespace quelmo::testing
