/*
 * Represents an instant as whole seconds counted from 0001-01-01T00:00:00Z plus a nanosecond part
 * kept in 0 to 999,999,999, with a UTC offset that changes only how the instant is shown.
 * Constructors turn Unix or civil input into that count with floor division, so negative inputs
 * borrow correctly. The civil accessors, Format and the RFC 3339 writers all add the offset first,
 * then split the sum into days since 1970 and seconds of the day. Parsing tries a fixed-position
 * reader for the usual shape and falls back to an element-by-element walk that builds every error
 * message. The strict entry point then rejects the lenient forms that the walk accepts.
 */
#include "lib/time.h"

#include <chrono>
#include <limits>
#include <optional>

#include "lib/format.h"
#include "lib/localzone.h"
#include "lib/quote.h"

namespace quelmo::lib {
namespace {

// Every day here is exactly 86400 seconds; no arithmetic in this file counts leap seconds.
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosPerSecond = 1'000'000'000;
// Days from 0001-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochDays = 719162;
// Added to Unix seconds to count from year 1: 719162 × 86400 = 62,135,596,800, so the zero time
// reads back as Unix -62135596800.
constexpr int64_t kUnixToInternal = kUnixEpochDays * kSecondsPerDay;

// Rounds toward negative infinity, unlike C++ `/`, which truncates toward zero: FloorDiv(-1, 10)
// is -1 where -1 / 10 is 0. The quotient is stepped down only when there is a remainder and the
// signs differ.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
  return q;
}

// Takes the sign of b: FloorMod(-1, 1'000'000'000) is 999,999,999, which keeps nanosecond parts
// non-negative.
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12; any day,
// counted on from the first of the month).
int64_t DaysFromCivil(int64_t y, int m, int64_t d) {
  // Years are counted from March, so February and its leap day end the counting year; January and
  // February belong to the year before.
  y -= m <= 2;
  // 146097 days is a full 400-year cycle (400 × 365 + 97 leap days); floor division keeps years
  // before 0 in the right era.
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (m + 9) % 12;
  // (153 * mp + 2) / 5 gives the days before each month of a March-first year (March 0, April 31,
  // May 61). Because d - 1 is added unchecked, day 0 lands on the last day of the month before.
  const int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

// Inverse of DaysFromCivil, from days since 1970-01-01 back to year, month and day through the
// same March-first years and 400-year eras.
Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Indices 0 to 9 become March to December, and 10 and 11 become January and February, which move
  // to the next calendar year through `month <= 2` on the return.
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

bool IsLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// month must be 1 to 12, since kDays is indexed by month - 1.
int DaysIn(int month, int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeap(year)) return 29;
  return kDays[month - 1];
}

// Writes v with at least `width` digits at p; the end of what was written.
constexpr int64_t kPowersOf10[] = {1,      10,      100,      1000,      10000,
                                   100000, 1000000, 10000000, 100000000, 1000000000};

// Takes one of three paths. The first writes exactly two digits. The second fills a fixed width
// when v is non-negative and fits. The third writes '-' and as many digits as v needs, zero-padded
// to `width` with the sign not counted: year 12345 at width 4 gives "12345", and -5 gives "-0005".
char* PutDigits(char* p, int64_t v, int width) {
  // Months, days, hours, minutes and seconds: five of a time's six fields.
  if (width == 2 && v >= 0 && v < 100) {
    const auto u = static_cast<unsigned>(v);
    p[0] = static_cast<char>('0' + u / 10);
    p[1] = static_cast<char>('0' + u % 10);
    return p + 2;
  }
  // kPowersOf10[width] is the first value too wide for `width` digits. Filling from the right
  // turns the unused leading places into zeros.
  if (v >= 0 && width <= 9 && v < kPowersOf10[width]) {
    for (int i = width; i-- > 0; v /= 10) p[i] = static_cast<char>('0' + v % 10);
    return p + width;
  }
  uint64_t u = static_cast<uint64_t>(v);
  if (v < 0) {
    *p++ = '-';
    // Negating in unsigned arithmetic gives the magnitude even for the most negative int64_t.
    u = 0 - u;
  }
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0);
  for (int i = n; i < width; i++) *p++ = '0';
  while (n > 0) *p++ = buf[--n];
  return p;
}

void AppendDigits(std::string& out, int64_t v, int width) {
  char buf[24];
  out.append(buf, PutDigits(buf, v, width));
}

}  // namespace

// Floor division splits clock readings before 1970 correctly: -1.5 s becomes -2 s plus 500,000,000
// ns.
Time Time::Now() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  Time t = FromUnix(FloorDiv(ns, kNanosPerSecond), FloorMod(ns, kNanosPerSecond));
  return t.Local();
}

// nsec may be negative or above one second, and its whole seconds carry into sec: FromUnix(0, -1)
// is 1969-12-31T23:59:59.999999999Z.
Time Time::FromUnix(int64_t sec, int64_t nsec) {
  Time t;
  t.sec_ = sec + kUnixToInternal + FloorDiv(nsec, kNanosPerSecond);
  t.nsec_ = static_cast<int32_t>(FloorMod(nsec, kNanosPerSecond));
  return t;
}

// The month is normalised first because DaysFromCivil needs 1 to 12: month 14 of 2023 gives m =
// 13, then year 2024 and m = 1, which is February. Day, hour, minute and second are not checked
// and simply carry through the sum of seconds.
Time Time::Date(int64_t year, int month, int day, int hour, int min, int sec, int64_t nsec,
                int offset_seconds) {
  int64_t m = month - 1;
  year += FloorDiv(m, 12);
  m = FloorMod(m, 12);
  int64_t days = DaysFromCivil(year, static_cast<int>(m + 1), day);
  int64_t local = days * kSecondsPerDay + int64_t{hour} * 3600 + int64_t{min} * 60 + sec;
  // The fields are wall-clock time in the given offset, so UTC is local minus offset: 10:00 at
  // +08:00 is 02:00Z.
  Time t = FromUnix(local - offset_seconds, nsec);
  t.offset_ = offset_seconds;
  return t;
}

int64_t Time::Unix() const { return sec_ - kUnixToInternal; }

// The product is computed in 128 bits so it cannot overflow before being clamped to the int64_t
// range.
int64_t Time::UnixNano() const {
  __int128 ns = static_cast<__int128>(Unix()) * kNanosPerSecond + nsec_;
  if (ns > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (ns < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(ns);
}

Time Time::Local() const { return In(LocalOffsetAt(Unix())); }

// Only the offset changes, so the result is Equal to this time but is == only if the offset was
// already the same.
Time Time::In(int offset_seconds) const {
  Time t = *this;
  t.offset_ = offset_seconds;
  return t;
}

// d is split into whole seconds and a signed remainder, both truncated toward zero, and the
// nanosecond sum is then floored. For example, nsec_ 0 plus -1.5 s gives sec_ - 1 and ns =
// -500,000,000, which borrows one more second and leaves 500,000,000.
Time Time::Add(Duration d) const {
  Time t = *this;
  int64_t n = d.count();
  t.sec_ += n / kNanosPerSecond;
  int64_t ns = int64_t{nsec_} + n % kNanosPerSecond;
  t.sec_ += FloorDiv(ns, kNanosPerSecond);
  t.nsec_ = static_cast<int32_t>(FloorMod(ns, kNanosPerSecond));
  return t;
}

Duration Time::Sub(const Time& u) const {
  // Only the instants are subtracted; offsets play no part. Differences beyond about 292 years
  // saturate instead of wrapping.
  __int128 ns = static_cast<__int128>(sec_ - u.sec_) * kNanosPerSecond + (nsec_ - u.nsec_);
  if (ns > std::numeric_limits<int64_t>::max()) return Duration::max();
  if (ns < std::numeric_limits<int64_t>::min()) return Duration::min();
  return Duration(static_cast<int64_t>(ns));
}

// The time is rounded on its total nanoseconds since year 1. The remainder is made non-negative,
// so instants before the zero time also round toward earlier times.
Time Time::Truncate(Duration d) const {
  if (d.count() <= 0) return *this;
  __int128 total = static_cast<__int128>(sec_) * kNanosPerSecond + nsec_;
  __int128 rem = total % d.count();
  if (rem < 0) rem += d.count();
  total -= rem;
  Time t = *this;
  // Truncating / and % can leave a negative nanosecond part when the total is negative; the borrow
  // below restores the 0 to 999,999,999 range.
  t.sec_ = static_cast<int64_t>(total / kNanosPerSecond);
  t.nsec_ = static_cast<int32_t>(total % kNanosPerSecond);
  if (t.nsec_ < 0) {
    t.nsec_ += kNanosPerSecond;
    t.sec_--;
  }
  return t;
}

// Orders by instant alone and ignores the offset; Before, After and Equal all rest on this.
int Time::Compare(const Time& u) const {
  if (sec_ != u.sec_) return sec_ < u.sec_ ? -1 : 1;
  if (nsec_ != u.nsec_) return nsec_ < u.nsec_ ? -1 : 1;
  return 0;
}

// LocalSeconds counts from year 1, so subtracting kUnixEpochDays from its day count gives the days
// since 1970 that CivilFromDays expects.
int64_t Time::Year() const {
  return CivilFromDays(FloorDiv(LocalSeconds(), kSecondsPerDay) - kUnixEpochDays).year;
}
int Time::Month() const {
  return CivilFromDays(FloorDiv(LocalSeconds(), kSecondsPerDay) - kUnixEpochDays).month;
}
int Time::Day() const {
  return CivilFromDays(FloorDiv(LocalSeconds(), kSecondsPerDay) - kUnixEpochDays).day;
}
// Floor remainders keep the time-of-day fields non-negative for instants before either epoch.
int Time::Hour() const { return static_cast<int>(FloorMod(LocalSeconds(), kSecondsPerDay) / 3600); }
int Time::Minute() const { return static_cast<int>(FloorMod(LocalSeconds(), 3600) / 60); }
int Time::Second() const { return static_cast<int>(FloorMod(LocalSeconds(), 60)); }

// The date and the seconds of the day are computed once, then the pattern is copied with each
// escape expanded. A '%' that ends the pattern is copied as is, and an unknown escape such as "%q"
// is kept together with its '%'.
std::string Time::Format(std::string_view pattern) const {
  const int64_t local = LocalSeconds();
  const Civil c = CivilFromDays(FloorDiv(local, kSecondsPerDay) - kUnixEpochDays);
  const int64_t sod = FloorMod(local, kSecondsPerDay);
  std::string out;
  out.reserve(pattern.size() + 16);
  for (size_t i = 0; i < pattern.size(); i++) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'Y':
        AppendDigits(out, c.year, 4);
        break;
      case 'm':
        AppendDigits(out, c.month, 2);
        break;
      case 'd':
        AppendDigits(out, c.day, 2);
        break;
      case 'H':
        AppendDigits(out, sod / 3600, 2);
        break;
      case 'M':
        AppendDigits(out, sod % 3600 / 60, 2);
        break;
      case 'S':
        AppendDigits(out, sod % 60, 2);
        break;
      case '%':
        out += '%';
        break;
      default:
        out += '%';
        out += pattern[i];
    }
  }
  return out;
}

namespace {

// The fraction is printed as nine digits and its trailing zeros are trimmed: 120,000,000 ns prints
// "120000000" and becomes ".12". A zero fraction is skipped, so no bare "." can appear.
TimeText TextOf(const Time& t, int64_t local_seconds, bool nano) {
  const Civil c = CivilFromDays(FloorDiv(local_seconds, kSecondsPerDay) - kUnixEpochDays);
  const int64_t sod = FloorMod(local_seconds, kSecondsPerDay);
  TimeText text;
  char* p = text.data;
  p = PutDigits(p, c.year, 4);
  *p++ = '-';
  p = PutDigits(p, c.month, 2);
  *p++ = '-';
  p = PutDigits(p, c.day, 2);
  *p++ = 'T';
  p = PutDigits(p, sod / 3600, 2);
  *p++ = ':';
  p = PutDigits(p, sod % 3600 / 60, 2);
  *p++ = ':';
  p = PutDigits(p, sod % 60, 2);
  if (nano && t.Nanosecond() != 0) {
    *p++ = '.';
    p = PutDigits(p, t.Nanosecond(), 9);
    while (p[-1] == '0') p--;
  }
  // "Z" for a zero offset, else ±hh:mm: whole minutes, any seconds of it dropped.
  int minutes = t.Offset() / 60;
  // An offset under a minute either way truncates to zero minutes and prints "Z". Otherwise -7 h
  // gives -420 and "-07:00", and 5 h 30 min gives 330 and "+05:30".
  if (minutes == 0) {
    *p++ = 'Z';
  } else {
    *p++ = minutes < 0 ? '-' : '+';
    if (minutes < 0) minutes = -minutes;
    p = PutDigits(p, minutes / 60, 2);
    *p++ = ':';
    p = PutDigits(p, minutes % 60, 2);
  }
  text.size = static_cast<size_t>(p - text.data);
  return text;
}

}  // namespace

// The text is built from LocalSeconds, so a time read at +08:00 is written with its +08:00 wall
// clock.
TimeText Time::RFC3339Text(bool nano) const { return TextOf(*this, LocalSeconds(), nano); }

std::string Time::FormatRFC3339() const { return std::string(RFC3339Text(false).view()); }

std::string Time::FormatRFC3339Nano() const { return std::string(RFC3339Text(true).view()); }

// Now carries the local offset, but Sub compares instants only, so that offset has no effect on
// the result.
Duration Since(const Time& t) { return Time::Now().Sub(t); }

// --- parsing ---------------------------------------------------------------

namespace {

constexpr std::string_view kRFC3339 = "2006-01-02T15:04:05Z07:00";

// Builds: parsing time "<value>" as "<layout>": cannot parse "<rest>" as "<element>". Here rest is
// the unread text from the failing element on.
Error ParseErrorElem(std::string_view value, std::string_view value_elem,
                     std::string_view layout_elem) {
  return Error::New("parsing time " + Quote(value) + " as " + Quote(kRFC3339) + ": cannot parse " +
                    Quote(value_elem) + " as " + Quote(layout_elem));
}

// message must carry its own leading separator, such as ": day out of range".
Error ParseErrorMessage(std::string_view value, std::string_view message) {
  return Error::New("parsing time " + Quote(value) + std::string(message));
}

bool IsDigit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// A field of one or two digits, exactly two when fixed.
bool GetNum(std::string_view& s, bool fixed, int& out) {
  // Two digits are taken whenever two are present, so "123" reads 12 and leaves "3". A lone digit
  // passes only when the field is not fixed.
  if (!IsDigit(s, 0)) return false;
  if (!IsDigit(s, 1)) {
    if (fixed) return false;
    out = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  out = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

// The shape nearly every time is written in, "2006-01-02T15:04:05", an
// optional fraction of up to nine digits and "Z" or "±hh:mm", every field in
// range, read straight through. Anything else is left to the element walk
// below, which names what is wrong; what both accept they read alike.
std::optional<Time> ParseCommonShape(std::string_view s) {
  // 20 is the shortest text of this shape: 19 characters of date and time plus "Z".
  if (s.size() < 20) return std::nullopt;
  bool ok = true;
  // Reads n digits without bounds checks and clears ok on any non-digit; a value read that way is
  // thrown away because ok is tested before use. Every call passes positions already known to lie
  // inside s.
  auto digits = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; i++) {
      ok = ok && s[i] >= '0' && s[i] <= '9';
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  const int hour = digits(11, 2), min = digits(14, 2), sec = digits(17, 2);
  ok = ok && s[4] == '-' && s[7] == '-' && s[10] == 'T' && s[13] == ':' && s[16] == ':';
  // Returns nullopt instead of reporting, so that ParseLayout writes the error message.
  if (!ok || month < 1 || month > 12 || day < 1 || day > DaysIn(month, year) || hour > 23 ||
      min > 59 || sec > 59) {
    return std::nullopt;
  }
  size_t at = 19;
  int64_t nsec = 0;
  // Only one to nine fraction digits are accepted; a longer fraction falls to ParseLayout, which
  // truncates it. Shorter fractions are scaled: ".5" gives 5 × 10^8 = 500,000,000.
  if (s[at] == '.') {
    size_t n = 0;
    while (at + 1 + n < s.size() && s[at + 1 + n] >= '0' && s[at + 1 + n] <= '9') n++;
    if (n == 0 || n > 9) return std::nullopt;
    nsec = digits(at + 1, n);
    for (size_t i = n; i < 9; i++) nsec *= 10;
    at += 1 + n;
  }
  int offset = 0;
  if (s.substr(at) == "Z") {
    offset = 0;
  } else if (s.size() == at + 6 && (s[at] == '+' || s[at] == '-') && s[at + 3] == ':') {
    const int hr = digits(at + 1, 2), mi = digits(at + 4, 2);
    // ok is tested again because the offset digits were read after the first test.
    if (!ok || hr > 23 || mi > 59) return std::nullopt;
    offset = (hr * 60 + mi) * 60 * (s[at] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  return Time::Date(year, month, day, hour, min, sec, nsec, offset);
}

// Walks the layout "2006-01-02T15:04:05Z07:00" element by element, so a
// failure names the element of the layout that the text did not match.
Result<Time> ParseLayout(std::string_view text) {
  std::string_view value = text;
  int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, nsec = 0, offset = 0;

  // Each helper returns an empty Error on success, so the steps below chain with `if (Error e =
  // ...)`.
  auto literal = [&](char c) -> Error {
    if (value.empty() || value[0] != c) return ParseErrorElem(text, value, std::string(1, c));
    value.remove_prefix(1);
    return {};
  };
  // hold keeps the text from before GetNum so the message quotes it from the failing field. A
  // number outside lo to hi gets a range message instead.
  auto number = [&](bool fixed, int& out, int lo, int hi, std::string_view elem,
                    std::string_view range_name) -> Error {
    std::string_view hold = value;
    if (!GetNum(value, fixed, out)) return ParseErrorElem(text, hold, elem);
    if (out < lo || out > hi) {
      return ParseErrorMessage(text, ": " + std::string(range_name) + " out of range");
    }
    return {};
  };

  // "2006": four characters starting with a digit, all digits.
  if (value.size() < 4 || !IsDigit(value, 0)) return {{}, ParseErrorElem(text, value, "2006")};
  for (int i = 0; i < 4; i++) {
    if (!IsDigit(value, i)) return {{}, ParseErrorElem(text, value, "2006")};
    year = year * 10 + (value[i] - '0');
  }
  value.remove_prefix(4);
  if (Error e = literal('-')) return {{}, e};
  if (Error e = number(true, month, 1, 12, "01", "month")) return {{}, e};
  if (Error e = literal('-')) return {{}, e};
  // The day passes 0 to 99 here; its check against the month's length comes last, after the zone
  // and extra-text checks.
  if (Error e = number(true, day, 0, 99, "02", "day")) return {{}, e};
  if (Error e = literal('T')) return {{}, e};
  // The hour is not fixed, so "1:00" reads as hour 1.
  if (Error e = number(false, hour, 0, 23, "15", "hour")) return {{}, e};
  if (Error e = literal(':')) return {{}, e};
  if (Error e = number(true, min, 0, 59, "04", "minute")) return {{}, e};
  if (Error e = literal(':')) return {{}, e};
  if (Error e = number(true, sec, 0, 59, "05", "second")) return {{}, e};

  // A fraction the layout does not name is still accepted after the seconds.
  if (value.size() >= 2 && (value[0] == '.' || value[0] == ',') && IsDigit(value, 1)) {
    size_t n = 2;
    while (IsDigit(value, n)) n++;
    // n counts the separator and the digits after it, and min(n, 10) - 1 keeps at most nine
    // digits: ".5" gives n = 2 and 1 digit, while ten nines give n = 11 and 9 digits, with the
    // tenth dropped rather than rounded.
    size_t digits = std::min<size_t>(n, 10) - 1;
    int64_t ns = 0;
    for (size_t i = 1; i <= digits; i++) ns = ns * 10 + (value[i] - '0');
    for (size_t i = digits; i < 9; i++) ns *= 10;
    nsec = static_cast<int>(ns);
    value.remove_prefix(n);
  }

  // "Z07:00": "Z", or a sign, two-digit hours, ":" and two-digit minutes.
  if (!value.empty() && value[0] == 'Z') {
    value.remove_prefix(1);
  } else {
    std::string_view hold = value;
    // A zone must be six characters with ':' at index 3. A missing zone or "+0800" fails here as
    // "Z07:00".
    if (value.size() < 6 || value[3] != ':') return {{}, ParseErrorElem(text, hold, "Z07:00")};
    std::string_view hh = value.substr(1, 2), mm = value.substr(4, 2);
    int hr = 0, mi = 0;
    if (!GetNum(hh, true, hr) || !GetNum(mm, true, mi) || (value[0] != '+' && value[0] != '-')) {
      return {{}, ParseErrorElem(text, hold, "Z07:00")};
    }
    value.remove_prefix(6);
    // These bounds are lenient: hour 24 and minute 60 pass here, but the strict parser rejects
    // them.
    if (hr > 24) return {{}, ParseErrorMessage(text, ": time zone offset hour out of range")};
    if (mi > 60) return {{}, ParseErrorMessage(text, ": time zone offset minute out of range")};
    offset = (hr * 60 + mi) * 60;
    if (hold[0] == '-') offset = -offset;
  }
  if (!value.empty()) {
    return {{}, ParseErrorMessage(text, ": extra text: " + Quote(value))};
  }
  // 2023-02-29 fails here because 2023 is not a leap year.
  if (day < 1 || day > DaysIn(month, year)) {
    return {{}, ParseErrorMessage(text, ": day out of range")};
  }
  return {Time::Date(year, month, day, hour, min, sec, nsec, offset), {}};
}

}  // namespace

Result<Time> ParseRFC3339(std::string_view text) {
  // The fast reader returns nullopt both for invalid text and for lenient forms, so every error
  // message comes from ParseLayout.
  if (std::optional<Time> t = ParseCommonShape(text)) return {*t, {}};
  return ParseLayout(text);
}

Result<Time> ParseRFC3339Strict(std::string_view text) {
  if (std::optional<Time> t = ParseCommonShape(text)) return {*t, {}};
  Result<Time> r = ParseLayout(text);
  if (r.err) return r;
  // What the layout walk lets through but RFC 3339 does not.
  constexpr size_t kHourAt = std::string_view("2006-01-02T").size();
  constexpr size_t kFracAt = std::string_view("2006-01-02T15:04:05").size();
  // Once ParseLayout has succeeded, a ':' right after the first hour digit means a one-digit hour.
  // This test runs first because a short hour shifts every later position.
  if (text[kHourAt + 1] == ':') {
    return {{}, ParseErrorElem(text, text.substr(kHourAt, 1), "15")};
  }
  if (text.size() > kFracAt && text[kFracAt] == ',') {
    return {{}, ParseErrorElem(text, ",", ".")};
  }
  // A successful walk ended in "Z" or in "±hh:mm", so the last five characters are "hh:mm", whose
  // digits GetNum has already checked.
  if (text.back() != 'Z') {
    std::string_view zone = text.substr(text.size() - 5);
    int hr = (zone[0] - '0') * 10 + (zone[1] - '0');
    int mi = (zone[3] - '0') * 10 + (zone[4] - '0');
    if (hr >= 24) return {{}, ParseErrorMessage(text, ": timezone hour out of range")};
    if (mi >= 60) return {{}, ParseErrorMessage(text, ": timezone minute out of range")};
  }
  return r;
}

}  // namespace quelmo::lib
