// The device approval page of the coordination server stand-in, as a person
// sees it in a browser: the machine that asks to join, a sign-in form with
// Approve and Deny, and the page that confirms the decision.
#pragma once

#include <optional>
#include <string>

#include "testing/control_state.h"

namespace quelmo::testing {

// The form for the request `code`; `device` is the request when it is known.
// `notice` (may be empty) says what went wrong with the last attempt.
std::string ApprovalPage(const std::string& code, const std::optional<ControlDevice>& device,
                         const std::string& notice);

// What the person sees once the decision is taken.
std::string DecidedPage(const ControlDevice& device);

}  // namespace quelmo::testing
