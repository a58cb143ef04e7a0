/*
 * Formats and parses durations in the compact unit text. FormatDuration writes digits right to
 * left into a fixed buffer, starting from the unit suffix, and returns the filled tail.
 * ParseDuration reads number-unit pairs, adds them as unsigned nanoseconds capped at 2^63, and
 * applies the sign last so that the most negative value fits.
 */
#include "lib/duration.h"

#include <cstring>

#include "lib/quote.h"

namespace quelmo::lib {

namespace {

// Writes v/10^prec into the tail of buf (ending at w) with the fraction's trailing
// zeros left out; returns the new start and v/10^prec through `v`.
size_t FormatFraction(char* buf, size_t w, uint64_t& v, int prec) {
  // print stays false through the low zero digits, so trailing fraction zeros and a bare point are
  // never written; v=1500000 with prec 6 writes ".5" and leaves v=1, giving "1.5ms".
  bool print = false;
  for (int i = 0; i < prec; i++) {
    uint64_t digit = v % 10;
    print = print || digit != 0;
    if (print) buf[--w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  return w;
}

size_t FormatInt(char* buf, size_t w, uint64_t v) {
  if (v == 0) {
    buf[--w] = '0';
    return w;
  }
  while (v > 0) {
    buf[--w] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return w;
}

}  // namespace

std::string FormatDuration(Duration d) {
  char buf[32];
  size_t w = sizeof(buf);
  int64_t n = d.count();
  bool neg = n < 0;
  // Negating as unsigned handles INT64_MIN, whose magnitude 2^63 has no int64 form.
  uint64_t u = neg ? -static_cast<uint64_t>(n) : static_cast<uint64_t>(n);

  if (u < 1000000000ULL) {
    // Below one second: a smaller unit and a fraction.
    int prec = 0;
    buf[--w] = 's';
    if (u == 0) return "0s";
    if (u < 1000ULL) {
      buf[--w] = 'n';
    } else if (u < 1000000ULL) {
      prec = 3;
      w -= 2;  // "µ" is two bytes in UTF-8
      std::memcpy(buf + w, "\xC2\xB5", 2);
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    w = FormatFraction(buf, w, u, prec);
    w = FormatInt(buf, w, u);
  } else {
    buf[--w] = 's';
    // From one second up, the nine fraction digits are the nanoseconds, and whole seconds, minutes
    // and hours follow; 5400 s gives "1h30m0s", with the inner zero kept.
    w = FormatFraction(buf, w, u, 9);
    w = FormatInt(buf, w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      w = FormatInt(buf, w, u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        w = FormatInt(buf, w, u);
      }
    }
  }
  if (neg) buf[--w] = '-';
  return std::string(buf + w, sizeof(buf) - w);
}

namespace {

struct Unit {
  const char* name;
  uint64_t ns;
};

constexpr Unit kUnits[] = {
    {"ns", 1ULL},
    {"us", 1000ULL},
    {"\xC2\xB5s", 1000ULL},  // U+00B5 micro sign
    {"\xCE\xBCs", 1000ULL},  // U+03BC Greek mu
    {"ms", 1000000ULL},
    {"s", 1000000000ULL},
    {"m", 60ULL * 1000000000ULL},
    {"h", 3600ULL * 1000000000ULL},
};

Error InvalidDuration(std::string_view orig) {
  return Error::New("time: invalid duration " + Quote(orig));
}

}  // namespace

Result<Duration> ParseDuration(std::string_view orig) {
  std::string_view s = orig;
  uint64_t total = 0;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return {Duration(0), {}};
  if (s.empty()) return {Duration(0), InvalidDuration(orig)};

  // kMax is 2^63: the magnitude of the most negative duration, one more than the largest positive
  // one.
  constexpr uint64_t kMax = 1ULL << 63;
  while (!s.empty()) {
    if (!(s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return {Duration(0), InvalidDuration(orig)};

    // Integer part.
    uint64_t v = 0;
    size_t i = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
      // Checked before multiplying so that v*10 cannot wrap; a v above kMax after the add also
      // counts as overflow.
      if (v > (kMax - 1) / 10) overflow = true;
      v = v * 10 + static_cast<uint64_t>(s[i] - '0');
      if (v > kMax) overflow = true;
    }
    if (overflow) return {Duration(0), InvalidDuration(orig)};
    bool pre = i > 0;
    s.remove_prefix(i);

    // Fraction part, kept as f / scale.
    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      size_t j = 0;
      bool over = false;
      for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; j++) {
        if (over) continue;
        if (f > (kMax - 1) / 10) {
          over = true;  // further digits cannot matter
          continue;
        }
        f = f * 10 + static_cast<uint64_t>(s[j] - '0');
        // scale counts the kept digits as a power of ten, so ".25" gives f=25 and scale=100.
        scale *= 10;
      }
      post = j > 0;
      s.remove_prefix(j);
    }
    if (!pre && !post) return {Duration(0), InvalidDuration(orig)};

    size_t u = 0;
    while (u < s.size() && s[u] != '.' && !(s[u] >= '0' && s[u] <= '9')) u++;
    if (u == 0) return {Duration(0), Error::New("time: missing unit in duration " + Quote(orig))};
    std::string_view unit_text = s.substr(0, u);
    s.remove_prefix(u);
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits) {
      if (unit_text == candidate.name) unit = &candidate;
    }
    if (unit == nullptr) {
      return {Duration(0), Error::New("time: unknown unit " + Quote(unit_text) + " in duration " +
                                      Quote(orig))};
    }
    if (v > kMax / unit->ns) return {Duration(0), InvalidDuration(orig)};
    v *= unit->ns;
    if (f > 0) {
      // The fraction adds f * unit / scale in floating point; "1.5s" gives 5 * 1e9 / 10 =
      // 500000000 ns.
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(unit->ns) / scale));
      if (v > kMax) return {Duration(0), InvalidDuration(orig)};
    }
    total += v;
    if (total > kMax) return {Duration(0), InvalidDuration(orig)};
  }
  // A negative total of 2^63 is formed as -(2^63-1)-1, which gives INT64_MIN without overflowing
  // the signed cast.
  if (neg) return {Duration(-static_cast<int64_t>(total - 1) - 1), {}};
  // A positive total must stay below 2^63, so "9223372036854775808ns" fails.
  if (total > kMax - 1) return {Duration(0), InvalidDuration(orig)};
  return {Duration(static_cast<int64_t>(total)), {}};
}

Duration SaturatingSeconds(int64_t n) {
  // kMax is the largest whole number of seconds whose nanoseconds fit; beyond it the result
  // saturates.
  constexpr int64_t kMax = Duration::max().count() / 1000000000;
  if (n > kMax) return Duration::max();
  if (n < -kMax) return Duration::min();
  return std::chrono::seconds(n);
}

}  // namespace quelmo::lib
