// The CLI's version line.
#pragma once

#include <string>

namespace quelmo::version {

// What the build recorded about itself.
struct BuildData {
  std::string cli_version;
  std::string os;
  std::string arch;
  std::string toolchain;
  std::string revision;  // source-control revision; empty when none was recorded
  bool dirty = false;    // the sources had local modifications
  std::string revision_time;
};

// The data of this build.
BuildData Current();

// "quelmo <version> (<os>/<arch>, <toolchain>)", then ", rev " and the first
// 12 characters of the revision ("+dirty" when modified, then ", " and the
// revision time when known) if a revision was recorded.
std::string Long(const BuildData& build);
std::string Long();

}  // namespace quelmo::version
