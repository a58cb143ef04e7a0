/*
 * Gathers build facts into a BuildData and formats them as a single version line. Current takes
 * the OS and architecture names from lib::sys and every other field from the buildinfo constants.
 */
#include "version/version.h"

#include "buildinfo.h"
#include "lib/format.h"
#include "lib/sys/host.h"

namespace quelmo::version {

BuildData Current() {
  return {buildinfo::kCLIVersion,  lib::sys::OSName(),   lib::sys::ArchName(),
          buildinfo::kToolchain,   buildinfo::kRevision, buildinfo::kRevisionDirty,
          buildinfo::kRevisionTime};
}

std::string Long(const BuildData& b) {
  std::string s = lib::Sprintf("quelmo %s (%s/%s, %s)", b.cli_version, b.os, b.arch, b.toolchain);
  if (b.revision.empty()) return s;
  // substr caps the revision at 12 characters; shorter revisions such as "abc" are kept whole.
  s += ", rev " + b.revision.substr(0, 12);
  if (b.dirty) s += "+dirty";
  if (!b.revision_time.empty()) s += ", " + b.revision_time;
  return s;
}

std::string Long() { return Long(Current()); }

}  // namespace quelmo::version
