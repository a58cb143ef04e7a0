// The session file: the account session kept in the state directory, readable
// only by its owner and replaced atomically, and the accounts client built
// from it.
#pragma once

#include <string>
#include <string_view>

#include "control/accounts/accounts.h"
#include "ipn/state/session.h"
#include "lib/error.h"

namespace quelmo::cli {

// The session file of a state directory.
std::string sessionPath(std::string_view dir);

// The stored session. A missing file is accounts::ErrNotLoggedIn(); a corrupt
// file, one of another format version or one without a token is refused and
// left where it is.
lib::Result<state::Session> loadSession(const std::string& dir);

// Writes the record (its Version set to 1) in place of the session file.
lib::Error storeSession(const std::string& dir, state::Session& session);

// Deletes the session file; a missing one is fine.
lib::Error forgetSession(const std::string& dir);

// Creates the directory and its parents (mode 0700) and takes group and other
// access away from it if it has any.
lib::Error ensureOwnerOnlyDir(const std::string& dir);

// Replaces the file at `path` with `data` through a mode-0600 temporary file
// beside it that reaches stable storage before the rename. Readers see the old
// file or the new one, never a part; no temporary file is left behind.
lib::Error writeFileAtomicOwnerOnly(const std::string& path, std::string_view data);

// The accounts client for a server URL, acting as the token when it is not
// empty.
lib::Result<accounts::Client> accountClient(std::string_view url, std::string_view token);

}  // namespace quelmo::cli
