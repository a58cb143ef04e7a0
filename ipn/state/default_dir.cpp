/*
 * Picks the state directory from the home and temporary directories; DefaultDir reads both from
 * the host and applies DefaultDirFor's rule.
 */
#include "ipn/state/default_dir.h"

#include "lib/sys/host.h"
#include "lib/sys/path.h"

namespace quelmo::state {

std::string DefaultDirFor(const std::string& home, const std::string& temp) {
  if (!home.empty()) return lib::sys::JoinPath(home, ".quelmo");
  return lib::sys::JoinPath(temp, "quelmo-state");
}

std::string DefaultDir() { return DefaultDirFor(lib::sys::HomeDir(), lib::sys::TempDir()); }

}  // namespace quelmo::state
