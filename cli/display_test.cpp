/*
 * Table-driven tests pin the exact text each display helper returns at its boundaries: unit switch
 * points, negative and extreme int64 counts, future and zero times, blank and Unicode-space keys,
 * and peers with no names. FormatBytes is also checked against snprintf's "%.1f" over generated
 * counts near each unit's twentieths and on both sides of 2^53, where it moves from integer
 * rounding to floating-point conversion. Each table loop streams its input into the failure
 * message, so a failing row names itself.
 */
#include "cli/display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "types/ipn/status.h"

namespace quelmo::cli {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(JsonFlagHelp, Text) {
  EXPECT_EQ(JSONFlagHelp("the report"), "print the report as JSON instead of a table");
}

// The units are powers of 1024 and nothing lies past GB, so 5 << 40 shows as 5120.0 GB. The unit
// is picked from the raw count before rounding: 1048575 is still under 1 << 20, so it prints
// 1023.999… rounded up as "1024.0 KB".
TEST(HumanBytes, Table) {
  struct Case {
    int64_t n;
    std::string want;
  };
  const Case cases[] = {
      {0, "0 B"},
      {-5, "-5 B"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"},
      {1073741824, "1.0 GB"},
      {int64_t{5} << 40, "5120.0 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(HumanBytes(c.n), c.want) << c.n;
}

// Ties follow the integer tenths path. For 1280, scaled = 12800, 12800 >> 10 = 12 and the rest is
// 512, exactly half; 12 is even, so the result stays at "1.2". For 1792, 17920 >> 10 = 17 with
// rest 512; 17 is odd, so it rounds up to "1.8". The int64 maximum is at least 2^53, so it takes
// the to_chars path and prints 2^63 / 2^50 as 8192.0 PiB.
TEST(FormatBytes, Table) {
  struct Case {
    int64_t n;
    std::string want;
  };
  const Case cases[] = {
      {0, "0 B"},
      {-1, "-1 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1280, "1.2 KiB"},  // 1.25 exactly: halves round to even, as %.1f does
      {1792, "1.8 KiB"},
      {1048575, "1024.0 KiB"},  // 1023.999… rounds up
      {1048576, "1.0 MiB"},
      {int64_t{3} << 29, "1.5 GiB"},
      {int64_t{1} << 40, "1.0 TiB"},
      {int64_t{1} << 50, "1.0 PiB"},
      {int64_t{1} << 60, "1024.0 PiB"},  // no unit past PiB
      {std::numeric_limits<int64_t>::max(), "8192.0 PiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatBytes(c.n), c.want) << c.n;
}

// The tenths are rounded as printf's "%.1f" rounds the quotient: checked at
// the halves and their neighbours in every unit, and on both sides of 2^53.
TEST(FormatBytes, RoundsAsPrintfDoes) {
  const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  std::vector<int64_t> ns;
  for (int unit = 0; unit < 5; unit++) {
    const int64_t one = int64_t{1} << (10 * (unit + 1));
    for (int64_t whole : {int64_t{1}, int64_t{7}, int64_t{1023}}) {
      for (int64_t twentieth = 0; twentieth < 20; twentieth++) {
        // The product is divided last. twentieth * one is divisible by 20 only when twentieth is a
        // multiple of five, so only those rows land exactly on .25 or .75 of a unit, where the
        // tenths digit is a tie. The other rows fall just off their twentieth. The n - 1 and n + 1
        // neighbours test each side of every point.
        const int64_t n = whole * one + twentieth * one / 20;
        ns.insert(ns.end(), {n - 1, n, n + 1});
      }
    }
  }
  // 2^53 - 1 is the largest count on the integer path. 2^53 and 2^53 + 3 go through to_chars, so
  // the test shows that both paths agree with printf at the handover.
  for (int64_t n : {(int64_t{1} << 53) - 1, int64_t{1} << 53, (int64_t{1} << 53) + 3})
    ns.push_back(n);
  for (int64_t n : ns) {
    // For KiB with whole = 1 and twentieth = 0, n is 1024 and n - 1 is 1023, which FormatBytes
    // prints as plain bytes.
    if (n < 1024) continue;  // counted in bytes
    double q = static_cast<double>(n) / 1024;
    int unit = 0;
    // Mirrors the unit loop in FormatBytes, capped at index 4 (PiB), so the expected text comes
    // from printf rounding the same double quotient.
    for (; q >= 1024 && unit < 4; unit++) q /= 1024;
    char want[64];
    std::snprintf(want, sizeof want, "%.1f %s", q, units[unit]);
    EXPECT_EQ(FormatBytes(n), want) << n;
  }
}

// now is fixed at a Unix time so the results never depend on the clock. A time in the future is
// clamped to zero and reads "now". Each unit truncates, so 59999ms is "59s ago" and 47h59m is "47h
// ago". From 48h the days are h / 24, also truncated, so 71h59m is still "2d ago".
TEST(FormatAgo, Table) {
  const lib::Time now = lib::Time::FromUnix(1'700'000'000);
  struct Case {
    lib::Time then;
    std::string want;
  };
  const Case cases[] = {
      {lib::Time(), "never"},
      {now.Add(hours(1)), "now"},  // clock skew: the future is now
      {now, "now"},
      {now.Add(-milliseconds(999)), "now"},
      {now.Add(-seconds(1)), "1s ago"},
      {now.Add(-milliseconds(59999)), "59s ago"},
      {now.Add(-seconds(60)), "1m ago"},
      {now.Add(-(minutes(59) + seconds(59))), "59m ago"},
      {now.Add(-hours(1)), "1h ago"},
      {now.Add(-(hours(47) + minutes(59))), "47h ago"},
      {now.Add(-hours(48)), "2d ago"},
      {now.Add(-(hours(71) + minutes(59))), "2d ago"},
      {now.Add(-hours(72)), "3d ago"},
      // The instant counts, not the offset it was written in.
      {now.Add(-seconds(5)).In(8 * 3600), "5s ago"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatAgo(c.then, now), c.want) << c.then.FormatRFC3339Nano();
  }
}

// Below a second the text is built from whole microseconds. 999ns is 0µs, so it reads "0.00ms".
// 999999ns is 999µs, so it reads "1.00ms" and keeps the two-decimal form because it is still under
// 1ms. 999990µs gives 999.99, which prints as "1000.0ms" because it is still under a second. Zero
// and negative durations read "-".
TEST(FormatLatency, Table) {
  struct Case {
    lib::Duration d;
    std::string want;
  };
  const Case cases[] = {
      {nanoseconds(0), "-"},
      {nanoseconds(-5), "-"},
      {nanoseconds(999), "0.00ms"},  // whole microseconds only
      {microseconds(250), "0.25ms"},
      {nanoseconds(999999), "1.00ms"},
      {milliseconds(1), "1.0ms"},
      {nanoseconds(1234567), "1.2ms"},
      {microseconds(999990), "1000.0ms"},
      {seconds(1), "1.00s"},
      {milliseconds(1500), "1.50s"},
      {milliseconds(61234), "61.23s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLatency(c.d), c.want) << c.d.count() << "ns";
}

// The 12 bytes are counted after the first colon only. In "a:b:c" that leaves "b:c", which is
// short enough to keep whole. "abc:" has nothing after its colon, so Cut12 gets the whole text. A
// colon at position 0 still counts as a prefix. "名字名字名字" is 18 UTF-8 bytes, so the cut at 12 bytes
// keeps four three-byte characters.
TEST(ShortKey, Table) {
  const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", "-"},
      {" \t\n", "-"},
      {"\u00a0\u3000", "-"},  // Unicode spaces are blank too
      {"abc:", "abc:"},
      {"  abc:  ", "abc:"},
      {"abcdefghijkl", "abcdefghijkl"},
      {"abcdefghijklmnopqrst", "abcdefghijkl…"},
      {"nodekey:" + hex, "nodekey:0123456789ab…"},
      {" controlkey:" + hex + "\n", "controlkey:0123456789ab…"},
      {"mkey:0123456789ab", "mkey:0123456789ab"},
      {"a:b:c", "a:b:c"},
      {":0123456789abcdef", ":0123456789ab…"},
      {"名字名字名字", "名字名字…"},  // cut by bytes
  };
  for (const Case& c : cases) EXPECT_EQ(ShortKey(c.in), c.want) << c.in;
}

// raw holds the bytes 0 to 31, so the key's first 12 hex digits are 000102030405. ".lan." loses
// its trailing dot, and then the only dot is at index 0, which fails the dot > 0 test, so the
// whole ".lan" is kept. "." becomes empty and falls through to the key.
TEST(PeerName, Table) {
  key::KeyBytes raw{};
  for (size_t i = 0; i < raw.size(); i++) raw[i] = static_cast<uint8_t>(i);
  struct Case {
    std::string host, dns, want;
  };
  const Case cases[] = {
      {"laptop", "web.lan.", "laptop"},
      {"", "web.lan.", "web"},
      {"", "web.", "web"},
      {"", "web", "web"},
      {"", ".lan.", ".lan"},  // a leading dot is not a label boundary
      {"", ".", "nodekey:000102030405…"},
      {"", "", "nodekey:000102030405…"},
  };
  for (const Case& c : cases) {
    ipn::PeerStatus peer;
    peer.HostName = c.host;
    peer.DNSName = c.dns;
    peer.PublicKey = key::NodePublic::FromRaw32(raw);
    EXPECT_EQ(PeerName(peer), c.want) << c.host << " / " << c.dns;
  }
}

// Each element is formatted by its own String(), so an IPv6 endpoint appears in brackets with its
// port.
TEST(FormatAddrs, Lists) {
  auto addr = [](std::string_view s) { return lib::netip::ParseAddr(s).value; };
  auto addr_port = [](std::string_view s) { return lib::netip::ParseAddrPort(s).value; };
  EXPECT_EQ(FormatAddrs({}), "-");
  EXPECT_EQ(FormatAddrs({addr("100.64.0.1")}), "100.64.0.1");
  EXPECT_EQ(FormatAddrs({addr("100.64.0.1"), addr("fd7a:115c:a1e0::1")}),
            "100.64.0.1, fd7a:115c:a1e0::1");
  EXPECT_EQ(FormatAddrsPorts({}), "-");
  EXPECT_EQ(FormatAddrsPorts({addr_port("192.0.2.1:41641"), addr_port("[2001:db8::1]:443")}),
            "192.0.2.1:41641, [2001:db8::1]:443");
}

}  // namespace
}  // namespace quelmo::cli
