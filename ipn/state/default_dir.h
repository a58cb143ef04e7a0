// Where this node's state (the session file) lives unless --statedir says otherwise.
#pragma once

#include <string>

namespace quelmo::state {

// home + ".quelmo"; the temporary directory + "quelmo-state" when the home
// directory is unknown or empty. Neither created nor checked.
std::string DefaultDir();

// The same rule over given directories.
std::string DefaultDirFor(const std::string& home, const std::string& temp);

}  // namespace quelmo::state
