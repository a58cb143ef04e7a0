#include "cli/display.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

#include "lib/format.h"
#include "lib/strings.h"
#include "types/ipn/status.h"

namespace quelmo::cli {

namespace {

// The first 12 bytes of s, marked with "…" when something was cut.
std::string Cut12(std::string_view s) {
  if (s.size() <= 12) return std::string(s);
  return std::string(s.substr(0, 12)) + "…";
}

template <class T>
std::string JoinOrDash(const std::vector<T>& items) {
  if (items.empty()) return "-";
  std::string out;
  for (const T& item : items) {
    if (!out.empty()) out += ", ";
    out += item.String();
  }
  return out;
}

}  // namespace

std::string JSONFlagHelp(std::string_view what) {
  return lib::Textf("print %s as JSON instead of a table", what);
}

std::string HumanBytes(int64_t n) {
  double f = static_cast<double>(n);
  if (n >= int64_t{1} << 30) return lib::Textf("%.1f GB", f / (int64_t{1} << 30));
  if (n >= int64_t{1} << 20) return lib::Textf("%.1f MB", f / (int64_t{1} << 20));
  if (n < 1024) return lib::Textf("%d B", n);
  return lib::Textf("%.1f KB", f / 1024);
}

// Written into one buffer without the formatter: a status table has two of
// these per peer.
std::string FormatBytes(int64_t n) {
  char text[40];
  char* const end = text + sizeof text;
  if (n < 1024) {
    char* p = std::to_chars(text, text + 24, n).ptr;  // a sign and 19 digits at most
    *p++ = ' ';
    *p++ = 'B';
    return std::string(text, p);
  }
  static constexpr std::array<const char*, 5> kUnits = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  double q = static_cast<double>(n) / 1024;
  size_t unit = 0;
  while (q >= 1024 && unit + 1 < kUnits.size()) {
    q /= 1024;
    unit++;
  }
  // One decimal, rounded from the exact value as printf's %.1f rounds: halves
  // to even. Below 2^53 the count is exact and q is n over a power of two, so
  // the tenths come from integers; larger counts take the general conversion.
  char* p = text;
  if (n < (int64_t{1} << 53)) {
    const int shift = 10 * static_cast<int>(unit + 1);
    const uint64_t scaled = static_cast<uint64_t>(n) * 10, half = uint64_t{1} << (shift - 1);
    uint64_t tenths = scaled >> shift;
    const uint64_t rest = scaled & ((half << 1) - 1);
    if (rest > half || (rest == half && tenths % 2 == 1)) tenths++;
    p = std::to_chars(p, end, tenths / 10).ptr;
    *p++ = '.';
    *p++ = static_cast<char>('0' + tenths % 10);
  } else {
    p = std::to_chars(p, end, q, std::chars_format::fixed, 1).ptr;
  }
  *p++ = ' ';
  const std::string_view unit_name = kUnits[unit];
  p = std::copy(unit_name.begin(), unit_name.end(), p);
  return std::string(text, p);
}

std::string FormatAgo(const lib::Time& then, const lib::Time& now) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  if (then.IsZero()) return "never";
  lib::Duration d = std::max(now.Sub(then), lib::Duration::zero());
  if (d < seconds(1)) return "now";
  if (d < minutes(1))
    return std::to_string(std::chrono::duration_cast<seconds>(d).count()) + "s ago";
  if (d < hours(1)) return std::to_string(std::chrono::duration_cast<minutes>(d).count()) + "m ago";
  int64_t h = std::chrono::duration_cast<hours>(d).count();
  if (d < hours(48)) return std::to_string(h) + "h ago";
  return std::to_string(h / 24) + "d ago";
}

std::string FormatLatency(lib::Duration d) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  if (d.count() < 1) return "-";
  if (d < seconds(1)) {
    double ms =
        static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) /
        1000;
    return lib::Textf(d < milliseconds(1) ? "%.2fms" : "%.1fms", ms);
  }
  // Whole seconds and the rest apart, so long durations keep their fraction.
  int64_t whole = d.count() / 1'000'000'000;
  int64_t rest = d.count() % 1'000'000'000;
  return lib::Textf("%.2fs", static_cast<double>(whole) + static_cast<double>(rest) / 1e9);
}

std::string ShortKey(std::string_view text) {
  text = lib::TrimSpace(text);
  if (text.empty()) return "-";
  size_t colon = text.find(':');
  if (colon != std::string_view::npos && colon + 1 < text.size()) {
    return std::string(text.substr(0, colon + 1)) + Cut12(text.substr(colon + 1));
  }
  return Cut12(text);
}

std::string PeerName(const ipn::PeerStatus& peer) {
  if (!peer.HostName.empty()) return peer.HostName;
  std::string_view dns = peer.DNSName;
  if (dns.ends_with('.')) dns.remove_suffix(1);
  size_t dot = dns.find('.');
  if (dot != std::string_view::npos && dot > 0) return std::string(dns.substr(0, dot));
  if (!dns.empty()) return std::string(dns);
  return ShortKey(peer.PublicKey.String());
}

std::string FormatAddrs(const std::vector<lib::netip::Addr>& addrs) { return JoinOrDash(addrs); }

std::string FormatAddrsPorts(const std::vector<lib::netip::AddrPort>& addrs) {
  return JoinOrDash(addrs);
}

}  // namespace quelmo::cli
