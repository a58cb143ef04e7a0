/*
 * Exercises Time through its public functions with table-driven gtest cases. They cover: parsing,
 * checked through Unix seconds, fraction, offset and both RFC 3339 writers; the exact error text
 * of the lenient and strict parsers; normalisation in Date; arithmetic, comparison and truncation;
 * Format and the civil accessors; the wall clock; and a JSON round trip through json::Marshal and
 * json::Unmarshal. Error messages are compared character for character.
 */
#include "lib/time.h"

#include <gtest/gtest.h>

#include "lib/json/decode.h"
#include "lib/json/time_codec.h"

namespace quelmo::lib {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Both parsers must accept each case, and the strict result must be == to the lenient one, offset
// included.
TEST(ParseRFC3339, KeepsInstantOffsetAndFraction) {
  struct Case {
    const char* in;
    int64_t unix;
    int nsec;
    int offset;
    const char* nano;     // FormatRFC3339Nano
    const char* seconds;  // FormatRFC3339
  };
  // The first and fifth inputs are the same instant, 1772330400, written at +08:00 and at UTC. The
  // ".120" case checks that trailing zeros are trimmed to ".12", and the last case is the zero
  // time.
  const Case cases[] = {
      {"2026-03-01T10:00:00+08:00", 1772330400, 0, 8 * 3600, "2026-03-01T10:00:00+08:00",
       "2026-03-01T10:00:00+08:00"},
      {"2024-02-29T23:59:59.123456789Z", 1709251199, 123456789, 0, "2024-02-29T23:59:59.123456789Z",
       "2024-02-29T23:59:59Z"},
      {"2006-01-02T15:04:05.120-07:00", 1136239445, 120000000, -7 * 3600,
       "2006-01-02T15:04:05.12-07:00", "2006-01-02T15:04:05-07:00"},
      {"1999-12-31T23:59:59.5+05:30", 946664999, 500000000, 5 * 3600 + 30 * 60,
       "1999-12-31T23:59:59.5+05:30", "1999-12-31T23:59:59+05:30"},
      // A zero offset written numerically reads back as "Z".
      {"2026-03-01T02:00:00-00:00", 1772330400, 0, 0, "2026-03-01T02:00:00Z",
       "2026-03-01T02:00:00Z"},
      // Digits past the ninth are dropped, not rounded.
      {"2026-03-01T02:00:00.9999999999Z", 1772330400, 999999999, 0,
       "2026-03-01T02:00:00.999999999Z", "2026-03-01T02:00:00Z"},
      {"0001-01-01T00:00:00Z", -62135596800, 0, 0, "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    Result<Time> r = ParseRFC3339(c.in);
    ASSERT_FALSE(r.err) << c.in << ": " << r.err.message();
    EXPECT_EQ(r.value.Unix(), c.unix) << c.in;
    EXPECT_EQ(r.value.Nanosecond(), c.nsec) << c.in;
    EXPECT_EQ(r.value.Offset(), c.offset) << c.in;
    EXPECT_EQ(r.value.FormatRFC3339Nano(), c.nano) << c.in;
    EXPECT_EQ(r.value.FormatRFC3339(), c.seconds) << c.in;
    Result<Time> strict = ParseRFC3339Strict(c.in);
    EXPECT_FALSE(strict.err) << c.in;
    EXPECT_EQ(strict.value, r.value) << c.in;
  }
}

// Element errors quote the unread text from the failing element on, so a year failure quotes the
// whole input. Range errors name only the field.
TEST(ParseRFC3339, ErrorsNameTheLayoutElementOrTheField) {
  const std::string as = R"( as "2006-01-02T15:04:05Z07:00": )";
  struct Case {
    const char* in;
    std::string want;
  };
  // In "00:00:00.Z" no digit follows '.', so no fraction is taken and ".Z" fails as the zone.
  const Case cases[] = {
      {"x", R"(parsing time "x")" + as + R"(cannot parse "x" as "2006")"},
      {"", R"(parsing time "")" + as + R"(cannot parse "" as "2006")"},
      {"20x6-01-01T00:00:00Z", R"(parsing time "20x6-01-01T00:00:00Z")" + as +
                                   R"(cannot parse "20x6-01-01T00:00:00Z" as "2006")"},
      {"2026/01/01T00:00:00Z",
       R"(parsing time "2026/01/01T00:00:00Z")" + as + R"(cannot parse "/01/01T00:00:00Z" as "-")"},
      {"2026-1-01T00:00:00Z",
       R"(parsing time "2026-1-01T00:00:00Z")" + as + R"(cannot parse "1-01T00:00:00Z" as "01")"},
      {"2026-01-01 00:00:00Z",
       R"(parsing time "2026-01-01 00:00:00Z")" + as + R"(cannot parse " 00:00:00Z" as "T")"},
      {"2026-01-01T00:00:00",
       R"(parsing time "2026-01-01T00:00:00")" + as + R"(cannot parse "" as "Z07:00")"},
      {"2026-01-01T00:00:00+0800",
       R"(parsing time "2026-01-01T00:00:00+0800")" + as + R"(cannot parse "+0800" as "Z07:00")"},
      {"2026-01-01T00:00:00.Z",
       R"(parsing time "2026-01-01T00:00:00.Z")" + as + R"(cannot parse ".Z" as "Z07:00")"},
      {"2026-13-01T00:00:00Z", R"(parsing time "2026-13-01T00:00:00Z": month out of range)"},
      {"2026-00-01T00:00:00Z", R"(parsing time "2026-00-01T00:00:00Z": month out of range)"},
      {"2023-02-29T00:00:00Z", R"(parsing time "2023-02-29T00:00:00Z": day out of range)"},
      {"2024-04-31T00:00:00Z", R"(parsing time "2024-04-31T00:00:00Z": day out of range)"},
      {"2026-01-01T24:00:00Z", R"(parsing time "2026-01-01T24:00:00Z": hour out of range)"},
      {"2026-01-01T00:60:00Z", R"(parsing time "2026-01-01T00:60:00Z": minute out of range)"},
      {"2026-01-01T00:00:60Z", R"(parsing time "2026-01-01T00:00:60Z": second out of range)"},
      {"2026-01-01T00:00:00Zjunk",
       R"(parsing time "2026-01-01T00:00:00Zjunk": extra text: "junk")"},
  };
  for (const Case& c : cases) {
    Result<Time> r = ParseRFC3339(c.in);
    EXPECT_EQ(r.err.message(), c.want) << c.in;
  }
}

// Each input passes the lenient parser and must fail the strict one with the given message.
TEST(ParseRFC3339, StrictFormRejectsWhatTheLayoutLetsThrough) {
  const std::string as = R"( as "2006-01-02T15:04:05Z07:00": )";
  struct Case {
    const char* in;
    std::string want;
  };
  const Case cases[] = {
      {"2026-01-01T1:00:00Z",
       R"(parsing time "2026-01-01T1:00:00Z")" + as + R"(cannot parse "1" as "15")"},
      {"2026-01-01T00:00:00,5Z",
       R"(parsing time "2026-01-01T00:00:00,5Z")" + as + R"(cannot parse "," as ".")"},
      {"2026-01-01T00:00:00+24:00",
       R"(parsing time "2026-01-01T00:00:00+24:00": timezone hour out of range)"},
      {"2026-01-01T00:00:00+23:60",
       R"(parsing time "2026-01-01T00:00:00+23:60": timezone minute out of range)"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseRFC3339(c.in).err) << c.in;
    EXPECT_EQ(ParseRFC3339Strict(c.in).err.message(), c.want) << c.in;
  }
}

// The zero time is in year 1, not 1970, so FromUnix(0) is not zero.
TEST(Time, ZeroValue) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.FormatRFC3339Nano(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(zero.Year(), 1);
  EXPECT_FALSE(Time::FromUnix(0).IsZero());
  EXPECT_FALSE(zero.Add(nanoseconds(1)).IsZero());
  // IsZero looks at the instant only, not at the offset.
  EXPECT_TRUE(zero.In(3600).IsZero());
}

TEST(Time, DateNormalisesAndCountsLeapYears) {
  struct Case {
    Time t;
    const char* want;
  };
  // Month 14 of 2023 is February 2024. Day 0 of March is February 29 in 2024 and 2000 but February
  // 28 in 2100. Second 60 rolls into the next year, and nanosecond -1 borrows from the previous
  // second.
  const Case cases[] = {
      {Time::Date(2023, 14, 1, 0, 0, 0, 0), "2024-02-01T00:00:00Z"},
      {Time::Date(2024, 3, 0, 0, 0, 0, 0), "2024-02-29T00:00:00Z"},
      {Time::Date(2100, 3, 0, 0, 0, 0, 0), "2100-02-28T00:00:00Z"},
      {Time::Date(2000, 3, 0, 0, 0, 0, 0), "2000-02-29T00:00:00Z"},
      {Time::Date(2024, 12, 31, 23, 59, 60, 0), "2025-01-01T00:00:00Z"},
      {Time::Date(2024, 1, 1, 0, 0, 0, -1), "2023-12-31T23:59:59.999999999Z"},
      {Time::Date(2026, 3, 1, 10, 0, 0, 0, 8 * 3600), "2026-03-01T10:00:00+08:00"},
      {Time::FromUnix(-1, 500000000), "1969-12-31T23:59:59.5Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.t.FormatRFC3339Nano(), c.want);
}

// leap and the zero time lie about 2023 years apart, far beyond the roughly 292 years that an
// int64_t count of nanoseconds spans, so both subtractions saturate.
TEST(Time, ArithmeticAndComparison) {
  Time leap = ParseRFC3339("2024-02-28T12:00:00Z").value;
  EXPECT_EQ(leap.Add(hours(24)).FormatRFC3339(), "2024-02-29T12:00:00Z");
  EXPECT_EQ(leap.Add(hours(48)).FormatRFC3339(), "2024-03-01T12:00:00Z");
  EXPECT_EQ(leap.Add(-milliseconds(1500)).FormatRFC3339Nano(), "2024-02-28T11:59:58.5Z");
  EXPECT_EQ(leap.Add(hours(48)).Sub(leap), hours(48));
  EXPECT_EQ(leap.Sub(leap.Add(nanoseconds(1))), nanoseconds(-1));
  // Differences beyond the range of a duration saturate.
  EXPECT_EQ(leap.Sub(Time()), Duration::max());
  EXPECT_EQ(Time().Sub(leap), Duration::min());

  Time east = ParseRFC3339("2026-03-01T10:00:00+08:00").value;
  Time utc = ParseRFC3339("2026-03-01T02:00:00Z").value;
  EXPECT_TRUE(east.Equal(utc));
  EXPECT_FALSE(east == utc);  // same instant, different offsets
  EXPECT_EQ(east.UTC(), utc);
  EXPECT_EQ(utc.In(8 * 3600), east);
  EXPECT_TRUE(utc.Before(utc.Add(nanoseconds(1))));
  EXPECT_TRUE(utc.Add(nanoseconds(1)).After(east));
  EXPECT_EQ(utc.Compare(east), 0);

  Time frac = ParseRFC3339("2026-03-01T10:00:00.75+08:00").value;
  EXPECT_EQ(frac.Truncate(seconds(1)).FormatRFC3339Nano(), "2026-03-01T10:00:00+08:00");
  // -0.5 s truncates down to -1 s, not toward zero.
  EXPECT_EQ(Time::FromUnix(-1, 500000000).Truncate(seconds(1)).Unix(), -1);
}

// 17:05:09 at +08:00 is 09:05:09 UTC and 23:05:09 on the 8th at -10:00.
TEST(Time, CivilFieldsAndPatternsUseTheTimesOwnOffset) {
  Time t = ParseRFC3339("2024-03-09T17:05:09+08:00").value;
  EXPECT_EQ(t.Format("%Y-%m-%d %H:%M"), "2024-03-09 17:05");
  EXPECT_EQ(t.Format("%H:%M:%S"), "17:05:09");
  EXPECT_EQ(t.Format("100%% %Y%q"), "100% 2024%q");
  EXPECT_EQ(t.UTC().Format("%Y-%m-%d %H:%M:%S"), "2024-03-09 09:05:09");
  EXPECT_EQ(t.In(-10 * 3600).Format("%d %H"), "08 23");
  EXPECT_EQ(t.Year(), 2024);
  EXPECT_EQ(t.Month(), 3);
  EXPECT_EQ(t.Day(), 9);
  EXPECT_EQ(t.Hour(), 17);
  EXPECT_EQ(t.Minute(), 5);
  EXPECT_EQ(t.Second(), 9);
}

// before is cut to whole seconds, so Now cannot come before it.
TEST(Time, NowIsTheWallClockInTheLocalOffset) {
  Time before = Time::FromUnix(
      std::chrono::duration_cast<seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  Time now = Time::Now();
  EXPECT_EQ(now.Offset(), now.Local().Offset());
  EXPECT_FALSE(now.Before(before));
  EXPECT_LT(now.Sub(before), seconds(5));
  EXPECT_GE(Since(now).count(), 0);
}

// Fields names each member for the JSON visitor; Maybe is passed json::kOmitEmpty.
struct Stamped {
  Time At;
  Time Maybe;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("At", s.At);
    v("Maybe", s.Maybe, json::kOmitEmpty);
  }
};

// While Maybe is still the zero time, it is absent from the output and At is written. The fraction
// and the offset survive the round trip under ==. A one-digit hour yields the strict parser's
// message.
TEST(TimeCodec, WritesFractionsAndReadsStrictly) {
  Stamped s;
  EXPECT_EQ(json::Marshal(s), R"({"At":"0001-01-01T00:00:00Z"})");
  s.At = ParseRFC3339("2026-03-01T10:00:00.5+08:00").value;
  s.Maybe = s.At.Add(milliseconds(250));
  std::string text = json::Marshal(s);
  EXPECT_EQ(text, R"({"At":"2026-03-01T10:00:00.5+08:00","Maybe":"2026-03-01T10:00:00.75+08:00"})");

  Stamped back;
  ASSERT_FALSE(json::Unmarshal(text, back));
  EXPECT_EQ(back.At, s.At);
  EXPECT_EQ(back.Maybe, s.Maybe);

  // null leaves the time as it was.
  ASSERT_FALSE(json::Unmarshal(R"({"At":null})", back));
  EXPECT_EQ(back.At, s.At);

  // A non-string value is rejected with the field name before the message.
  EXPECT_EQ(json::Unmarshal(R"({"At":5})", back).message(),
            "At: Time.UnmarshalJSON: input is not a JSON string");
  EXPECT_NE(json::Unmarshal(R"({"At":"2026-01-01T1:00:00Z"})", back)
                .message()
                .find(R"(cannot parse "1" as "15")"),
            std::string::npos);
}

}  // namespace
}  // namespace quelmo::lib
