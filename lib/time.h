// Instants with nanosecond precision that keep the UTC offset they were read
// or made with, so a time received as "2026-03-01T10:00:00+08:00" is written
// back with +08:00: output shows the daemon's and the server's times in the
// offset they were given in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/duration.h"
#include "lib/error.h"

namespace quelmo::lib {

// A time's text held in place; the longest year still fits.
struct TimeText {
  char data[64];
  size_t size = 0;
  std::string_view view() const { return {data, size}; }
};

class Time {
 public:
  // The zero time: January 1 of year 1, 00:00:00 UTC.
  Time() = default;

  // The wall clock, in the local offset.
  static Time Now();
  // The instant `sec` seconds and `nsec` nanoseconds after 1970-01-01 UTC, in UTC.
  static Time FromUnix(int64_t sec, int64_t nsec = 0);
  // A civil date and time read in the given offset (seconds east of UTC).
  // Out-of-range fields carry into the next larger field: month 13 is January
  // of the next year, day 0 the last day of the month before.
  static Time Date(int64_t year, int month, int day, int hour, int min, int sec, int64_t nsec,
                   int offset_seconds = 0);

  bool IsZero() const { return sec_ == 0 && nsec_ == 0; }
  int64_t Unix() const;
  int64_t UnixNano() const;  // saturates outside about years 1678 to 2262
  // Seconds east of UTC.
  int Offset() const { return offset_; }

  // The same instant in another offset.
  Time UTC() const { return In(0); }
  Time Local() const;
  Time In(int offset_seconds) const;

  Time Add(Duration d) const;
  // t - u, saturating at the limits of Duration.
  Duration Sub(const Time& u) const;
  // The instant rounded down to a multiple of d since the zero time.
  Time Truncate(Duration d) const;

  bool Before(const Time& u) const { return Compare(u) < 0; }
  bool After(const Time& u) const { return Compare(u) > 0; }
  // Same instant, whatever the offsets.
  bool Equal(const Time& u) const { return Compare(u) == 0; }
  int Compare(const Time& u) const;

  // Civil fields in the time's own offset.
  int64_t Year() const;
  int Month() const;  // 1 to 12
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  int Nanosecond() const { return nsec_; }

  // "YYYY-MM-DDThh:mm:ss" then "Z" for a zero offset, else ±hh:mm; whole seconds.
  std::string FormatRFC3339() const;
  // The same text (with the fraction when `nano`) without an allocation, for
  // writers of thousands of times.
  TimeText RFC3339Text(bool nano) const;
  // As FormatRFC3339 with the fraction of the second, trailing zeros dropped.
  std::string FormatRFC3339Nano() const;
  // strftime-like patterns: %Y (4-digit year), %m, %d, %H, %M, %S (2 digits
  // each) and %% ; any other text is copied.
  std::string Format(std::string_view pattern) const;

  // Same instant and same offset (use Equal to compare instants only).
  friend bool operator==(const Time&, const Time&) = default;

 private:
  int64_t LocalSeconds() const { return sec_ + offset_; }

  int64_t sec_ = 0;   // seconds since 0001-01-01T00:00:00Z
  int32_t nsec_ = 0;  // 0 to 999,999,999
  int32_t offset_ = 0;
};

// Parses RFC 3339 text element by element against the layout
// "2006-01-02T15:04:05Z07:00", whose numbers name the elements (2006 the year,
// 01 the month, 02 the day, 15 the hour, 04 the minute, 05 the second, Z07:00
// the offset). Leniently: a one-digit hour, a fraction of the second after "."
// or "," (digits past the ninth dropped), offsets up to ±24:60. "Z" or the
// offset is kept in the result. An error names the element that did not match:
// parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006";
// a field out of range reads parsing time "...": month out of range.
Result<Time> ParseRFC3339(std::string_view text);

// The stricter reading of RFC 3339 that JSON decoding uses: two-digit hours,
// "." before the fraction and an offset within ±23:59.
Result<Time> ParseRFC3339Strict(std::string_view text);

// Now().Sub(t).
Duration Since(const Time& t);

}  // namespace quelmo::lib
