#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "lib/localzone.h"
#include "lib/time.h"

namespace quelmo::lib {
namespace {

// Switches the process's zone for one test and puts the old one back.
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* tz) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTZ() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(LocalZone, OffsetFollowsTheZoneAndItsDaylightRules) {
  {
    ScopedTZ tz("XST-8");  // eight hours east, no daylight saving
    EXPECT_EQ(LocalOffsetAt(0), 8 * 3600);
    Time t = ParseRFC3339("2026-03-01T02:00:00Z").value.Local();
    EXPECT_EQ(t.FormatRFC3339(), "2026-03-01T10:00:00+08:00");
    EXPECT_EQ(t.Format("%H:%M:%S"), "10:00:00");
  }
  {
    // Five hours west, four in summer (second Sunday of March to first of November).
    ScopedTZ tz("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(ParseRFC3339("2026-01-15T12:00:00Z").value.Local().Offset(), -5 * 3600);
    EXPECT_EQ(ParseRFC3339("2026-07-15T12:00:00Z").value.Local().FormatRFC3339(),
              "2026-07-15T08:00:00-04:00");
  }
}

}  // namespace
}  // namespace quelmo::lib
