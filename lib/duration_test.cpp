/*
 * Tests FormatDuration output, ParseDuration results and ParseDuration error messages on tables of
 * cases, including the int64 limits.
 */
#include "lib/duration.h"

#include <gtest/gtest.h>

namespace quelmo::lib {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(FormatDuration, CompactForm) {
  struct Case {
    Duration d;
    const char* want;
  };
  // The cases cover each sub-second unit, inner zero units, a negative value and INT64_MIN, whose
  // magnitude has no positive int64 form.
  const Case cases[] = {
      {Duration(0), "0s"},
      {nanoseconds(1), "1ns"},
      {nanoseconds(1100), "1.1\xC2\xB5s"},
      {milliseconds(500), "500ms"},
      {microseconds(1500), "1.5ms"},
      {milliseconds(1500), "1.5s"},
      {seconds(45), "45s"},
      {minutes(1) + seconds(30), "1m30s"},
      {hours(2) + seconds(5), "2h0m5s"},
      {minutes(-90), "-1h30m0s"},
      {Duration(INT64_MIN), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want) << c.d.count();
}

TEST(ParseDuration, SignedSumsOfNumbersWithUnits) {
  struct Case {
    const char* in;
    Duration want;
  };
  // The cases cover a sign, a leading point, the micro sign spelling and INT64_MAX nanoseconds,
  // the largest positive total.
  const Case cases[] = {
      {"0", Duration(0)},
      {"1m30s", minutes(1) + seconds(30)},
      {"1.5s", milliseconds(1500)},
      {"500ms", milliseconds(500)},
      {"+2h", hours(2)},
      {"-1.5h", -minutes(90)},
      {".5s", milliseconds(500)},
      {"1us", microseconds(1)},
      {"1\xC2\xB5s", microseconds(1)},
      {"3h2m1s", hours(3) + minutes(2) + seconds(1)},
      {"9223372036854775807ns", Duration(INT64_MAX)},
  };
  for (const Case& c : cases) {
    Result<Duration> r = ParseDuration(c.in);
    EXPECT_FALSE(r.err) << c.in << ": " << r.err.message();
    EXPECT_EQ(r.value, c.want) << c.in;
  }
}

TEST(ParseDuration, Errors) {
  struct Case {
    const char* in;
    const char* want;
  };
  // ".s" has neither integer nor fraction digits, and one nanosecond past INT64_MAX leaves the
  // positive range; both fail as invalid rather than as unit errors.
  const Case cases[] = {
      {"", "time: invalid duration \"\""},
      {"1", "time: missing unit in duration \"1\""},
      {"1d", "time: unknown unit \"d\" in duration \"1d\""},
      {"abc", "time: invalid duration \"abc\""},
      {"-", "time: invalid duration \"-\""},
      {".s", "time: invalid duration \".s\""},
      {"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
  };
  // Only the message is compared: the errors come from separate New calls, so Is could not match
  // them.
  for (const Case& c : cases) EXPECT_EQ(ParseDuration(c.in).err.message(), c.want) << c.in;
}

}  // namespace
}  // namespace quelmo::lib
