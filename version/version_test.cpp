/*
 * Checks Long's output for combinations of revision, dirty flag and time against a fixed
 * BuildData. Then checks that Current reports this build's version, OS and amd64 architecture, and
 * that Long() starts with them.
 */
#include "version/version.h"

#include <gtest/gtest.h>

#include "buildinfo.h"

namespace quelmo::version {
namespace {

TEST(VersionLong, RevisionData) {
  const BuildData base{"0.1.65", "windows", "amd64", "gcc12-mingw", "", false, ""};
  struct Case {
    std::string revision;
    bool dirty;
    std::string time;
    std::string want;
  } cases[] = {
      {"", false, "", "quelmo 0.1.65 (windows/amd64, gcc12-mingw)"},
      // Without a revision nothing is appended, not even the time.
      {"", true, "2026-01-02T03:04:05Z", "quelmo 0.1.65 (windows/amd64, gcc12-mingw)"},
      {"0123456789abcdef0123", false, "",
       "quelmo 0.1.65 (windows/amd64, gcc12-mingw), rev 0123456789ab"},
      {"0123456789abcdef0123", true, "2026-01-02T03:04:05Z",
       "quelmo 0.1.65 (windows/amd64, gcc12-mingw), rev 0123456789ab+dirty, 2026-01-02T03:04:05Z"},
      {"abc", false, "2026-01-02T03:04:05Z",
       "quelmo 0.1.65 (windows/amd64, gcc12-mingw), rev abc, 2026-01-02T03:04:05Z"},
  };
  for (const Case& c : cases) {
    BuildData b = base;
    b.revision = c.revision;
    b.dirty = c.dirty;
    b.revision_time = c.time;
    EXPECT_EQ(Long(b), c.want);
  }
}

// Only the prefix up to the toolchain is compared, because the revision part depends on how the
// build was made.
TEST(VersionLong, ThisBuild) {
#ifdef _WIN32
  const std::string os = "windows";
#else
  const std::string os = "linux";
#endif
  BuildData b = Current();
  EXPECT_EQ(b.cli_version, buildinfo::kCLIVersion);
  EXPECT_EQ(b.os, os);
  EXPECT_EQ(b.arch, "amd64");
  // Calling rfind with position 0 can only match at the start, so this works as a starts-with
  // test.
  EXPECT_EQ(Long().rfind("quelmo " + b.cli_version + " (" + os + "/amd64, " + b.toolchain, 0), 0u);
}

}  // namespace
}  // namespace quelmo::version
