#include "cli/display.h"

#include <algorithm>
#include <array>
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

std::string jsonFlagHelp(std::string_view what) {
  return lib::Textf("print %s as JSON instead of a table", what);
}

std::string humanBytes(int64_t n) {
  double f = static_cast<double>(n);
  if (n >= int64_t{1} << 30) return lib::Textf("%.1f GB", f / (int64_t{1} << 30));
  if (n >= int64_t{1} << 20) return lib::Textf("%.1f MB", f / (int64_t{1} << 20));
  if (n < 1024) return lib::Textf("%d B", n);
  return lib::Textf("%.1f KB", f / 1024);
}

std::string formatBytes(int64_t n) {
  if (n < 1024) return lib::Textf("%d B", n);
  static constexpr std::array<const char*, 5> kUnits = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  double q = static_cast<double>(n) / 1024;
  size_t unit = 0;
  while (q >= 1024 && unit + 1 < kUnits.size()) {
    q /= 1024;
    unit++;
  }
  return lib::Textf("%.1f %s", q, kUnits[unit]);
}

std::string formatAgo(const lib::Time& then, const lib::Time& now) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  if (then.IsZero()) return "never";
  lib::Duration d = std::max(now.Sub(then), lib::Duration::zero());
  if (d < seconds(1)) return "now";
  if (d < minutes(1)) return lib::Textf("%ds ago", std::chrono::duration_cast<seconds>(d).count());
  if (d < hours(1)) return lib::Textf("%dm ago", std::chrono::duration_cast<minutes>(d).count());
  int64_t h = std::chrono::duration_cast<hours>(d).count();
  if (d < hours(48)) return lib::Textf("%dh ago", h);
  return lib::Textf("%dd ago", h / 24);
}

std::string formatLatency(lib::Duration d) {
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

std::string shortKey(std::string_view text) {
  text = lib::TrimSpace(text);
  if (text.empty()) return "-";
  size_t colon = text.find(':');
  if (colon != std::string_view::npos && colon + 1 < text.size()) {
    return std::string(text.substr(0, colon + 1)) + Cut12(text.substr(colon + 1));
  }
  return Cut12(text);
}

std::string peerName(const ipn::PeerStatus& peer) {
  if (!peer.HostName.empty()) return peer.HostName;
  std::string_view dns = peer.DNSName;
  if (dns.ends_with('.')) dns.remove_suffix(1);
  size_t dot = dns.find('.');
  if (dot != std::string_view::npos && dot > 0) return std::string(dns.substr(0, dot));
  if (!dns.empty()) return std::string(dns);
  return shortKey(peer.PublicKey.String());
}

std::string formatAddrs(const std::vector<lib::netip::Addr>& addrs) { return JoinOrDash(addrs); }

std::string formatAddrsPorts(const std::vector<lib::netip::AddrPort>& addrs) {
  return JoinOrDash(addrs);
}

}  // namespace quelmo::cli
