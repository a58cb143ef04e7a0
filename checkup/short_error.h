// An error as one line of a checkup shows it.
#pragma once

#include <string>

#include "lib/error.h"

namespace quelmo::checkup {

// The last part of a wrapped error when it is short, cut to at most 80 bytes
// (never inside a character), with the password of any URL in it hidden.
std::string shortErr(const lib::Error& err);

}  // namespace quelmo::checkup
