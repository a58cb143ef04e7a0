/*
 * Checks the netip text forms. Parsed addresses must print their canonical text and read back
 * equal, and each parse failure must give its exact message. The Addr predicates, sort order,
 * AddrPort and Prefix parsing, masking and containment are then checked case by case. The last
 * test runs all three types through the JSON encoder and decoder by way of the Endpoints struct,
 * whose Fields template lists each member with its key.
 */
#include "lib/netip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lib/json/decode.h"
#include "lib/json/netip_codec.h"

namespace quelmo::lib::netip {
namespace {

// Records a test failure on a parse error but still returns the zero Addr, so one bad case does
// not stop the rest.
Addr MustAddr(std::string_view s) {
  Result<Addr> r = ParseAddr(s);
  EXPECT_FALSE(r.err) << s << ": " << r.err.message();
  return r.value;
}

// Each case is printed by both String and MarshalText and checked for family, and its printed text
// must parse back to an equal Addr.
TEST(ParseAddr, CanonicalText) {
  enum Family { k4, k6, k4In6 };
  struct Case {
    const char* in;
    const char* want;
    Family family;
  };
  const Case cases[] = {
      {"1.2.3.4", "1.2.3.4", k4},
      {"0.0.0.0", "0.0.0.0", k4},
      // The longest text, and octets of every width.
      {"255.255.255.255", "255.255.255.255", k4},
      {"10.200.0.99", "10.200.0.99", k4},
      {"::ffff:1.2.3.4", "::ffff:1.2.3.4", k4In6},
      {"::FFFF:c000:0280", "::ffff:192.0.2.128", k4In6},
      {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1", k6},
      {"2001:DB8::1", "2001:db8::1", k6},
      // The first of two equally long zero runs is the one shortened.
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1", k6},
      // The longest run wins over an earlier shorter one.
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3", k6},
      // A single zero group is not shortened.
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1", k6},
      {"0:0:0:0:0:0:0:0", "::", k6},
      {"::", "::", k6},
      {"::1", "::1", k6},
      {"1::", "1::", k6},
      {"fe80::1%eth0", "fe80::1%eth0", k6},
      {"::1.2.3.4", "::102:304", k6},
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304", k6},
  };
  for (const Case& c : cases) {
    Addr a = MustAddr(c.in);
    EXPECT_EQ(a.String(), c.want) << c.in;
    EXPECT_EQ(a.MarshalText(), c.want) << c.in;
    // k4In6 addresses count as Is6 as well; only k4 addresses are Is4.
    EXPECT_EQ(a.Is4(), c.family == k4) << c.in;
    EXPECT_EQ(a.Is6(), c.family != k4) << c.in;
    EXPECT_EQ(a.Is4In6(), c.family == k4In6) << c.in;
    EXPECT_EQ(MustAddr(c.want), a) << "text form reads back: " << c.in;
  }
}

TEST(ParseAddr, ErrorsNameTheTextAndTheFault) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"", R"(ParseAddr(""): unable to parse IP)"},
      {"host", R"(ParseAddr("host"): unable to parse IP)"},
      {"1.2.3", R"(ParseAddr("1.2.3"): IPv4 address too short)"},
      {"1.2.3.4.5", R"(ParseAddr("1.2.3.4.5"): IPv4 address too long)"},
      {"1.2.3.256", R"(ParseAddr("1.2.3.256"): IPv4 field has value >255)"},
      {"01.2.3.4", R"(ParseAddr("01.2.3.4"): IPv4 field has octet with leading zero)"},
      {"1..2.3", R"(ParseAddr("1..2.3"): IPv4 field must have at least one digit (at ".2.3"))"},
      {"1.2.3.x", R"(ParseAddr("1.2.3.x"): unexpected character (at "x"))"},
      {"1.2.3.4:80", R"(ParseAddr("1.2.3.4:80"): unexpected character (at ":80"))"},
      {"%eth0", R"(ParseAddr("%eth0"): missing IPv6 address)"},
      {"fe80::1%", R"(ParseAddr("fe80::1%"): zone must be a non-empty string)"},
      {"1:2:3:4:5:6:7:8:9",
       R"(ParseAddr("1:2:3:4:5:6:7:8:9"): trailing garbage after address (at "9"))"},
      {"12345::",
       R"(ParseAddr("12345::"): each colon-separated field must have at most 4 hex digits (at "12345::"))"},
      {"g::",
       R"(ParseAddr("g::"): each colon-separated field must have at least one digit (at "g::"))"},
      {"1::2::3", R"(ParseAddr("1::2::3"): multiple :: in address (at ":3"))"},
      {"1:2", R"(ParseAddr("1:2"): address string too short)"},
      {"1:", R"(ParseAddr("1:"): colon must be followed by more characters (at ":"))"},
      {"1:2;3", R"(ParseAddr("1:2;3"): unexpected character, want colon (at ";3"))"},
      {"1:2:3:4:5:6:7::8",
       R"(ParseAddr("1:2:3:4:5:6:7::8"): the :: must expand to at least one field of zeros)"},
      {"1:2:3:1.2.3.4",
       R"(ParseAddr("1:2:3:1.2.3.4"): embedded IPv4 address must replace the final 2 fields of the address (at "1.2.3.4"))"},
      {"::1.2.3", R"(ParseAddr("::1.2.3"): IPv4 address too short)"},
  };
  for (const Case& c : cases) {
    Result<Addr> r = ParseAddr(c.in);
    EXPECT_EQ(r.err.message(), c.want) << c.in;
    // Every failure must also leave the zero Addr.
    EXPECT_FALSE(r.value.IsValid()) << c.in;
  }
}

TEST(Addr, PropertiesAndUnmap) {
  // The mapped and plain forms hold the same 16 bytes; only the kind tag differs.
  Addr mapped = MustAddr("::ffff:10.0.0.1");
  EXPECT_EQ(mapped.Unmap(), MustAddr("10.0.0.1"));
  EXPECT_NE(mapped, MustAddr("10.0.0.1"));  // kept distinct until unmapped
  EXPECT_EQ(MustAddr("::1").Unmap(), MustAddr("::1"));
  EXPECT_EQ(MustAddr("fe80::1%eth0").Zone(), "eth0");
  // WithZone ignores the zone for IPv4.
  EXPECT_EQ(MustAddr("1.2.3.4").WithZone("eth0").Zone(), "");

  EXPECT_TRUE(MustAddr("0.0.0.0").IsUnspecified());
  EXPECT_TRUE(MustAddr("::").IsUnspecified());
  EXPECT_FALSE(MustAddr("::ffff:0.0.0.0").IsUnspecified());
  EXPECT_FALSE(Addr().IsUnspecified());
  EXPECT_TRUE(MustAddr("127.8.9.1").IsLoopback());
  EXPECT_TRUE(MustAddr("::1").IsLoopback());
  EXPECT_FALSE(MustAddr("::2").IsLoopback());
  for (const char* a : {"10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.10", "fc00::1",
                        "fd12::1", "::ffff:10.0.0.1"}) {
    EXPECT_TRUE(MustAddr(a).IsPrivate()) << a;
  }
  for (const char* a : {"172.15.0.1", "172.32.0.1", "192.169.0.1", "11.0.0.1", "fe80::1", "::1"}) {
    EXPECT_FALSE(MustAddr(a).IsPrivate()) << a;
  }

  EXPECT_EQ(Addr().String(), "invalid IP");
  EXPECT_EQ(Addr().MarshalText(), "");
  // BitLen follows the kind, so a mapped address has 128 bits.
  EXPECT_EQ(Addr().BitLen(), 0);
  EXPECT_EQ(MustAddr("1.2.3.4").BitLen(), 32);
  EXPECT_EQ(MustAddr("::ffff:1.2.3.4").BitLen(), 128);
}

TEST(Addr, OrdersInvalidThenIPv4ThenIPv6) {
  std::vector<Addr> got = {MustAddr("fe80::1%b"),
                           MustAddr("::ffff:1.2.3.4"),
                           MustAddr("10.0.0.1"),
                           MustAddr("fe80::1"),
                           Addr(),
                           MustAddr("::1"),
                           MustAddr("1.2.3.4"),
                           MustAddr("fe80::1%a"),
                           MustAddr("9.0.0.0")};
  std::sort(got.begin(), got.end());
  std::vector<std::string> texts;
  for (const Addr& a : got) texts.push_back(a.String());
  EXPECT_EQ(texts,
            (std::vector<std::string>{"invalid IP", "1.2.3.4", "9.0.0.0", "10.0.0.1", "::1",
                                      "::ffff:1.2.3.4", "fe80::1", "fe80::1%a", "fe80::1%b"}));
}

TEST(ParseAddrPort, TextForms) {
  struct Case {
    const char* in;
    const char* want;  // text form, or the error
  };
  // "0443" reads as port 443. "::1:80" splits at the last colon into "::1" and "80", then fails
  // for lack of brackets. "x:80" passes ParseAddr's error through unwrapped.
  const Case cases[] = {
      {"1.2.3.4:80", "1.2.3.4:80"},
      {"192.0.2.1:0443", "192.0.2.1:443"},
      {"[::1]:443", "[::1]:443"},
      {"[2001:DB8::1]:443", "[2001:db8::1]:443"},
      {"[fe80::1%eth0]:80", "[fe80::1%eth0]:80"},
      {"[::ffff:1.2.3.4]:80", "[::ffff:1.2.3.4]:80"},
      {"1.2.3.4", "not an ip:port"},
      {":80", "no IP"},
      {"1.2.3.4:", "no port"},
      {"[::1:80", "missing ]"},
      {"1.2.3.4:99999", R"(invalid port "99999" parsing "1.2.3.4:99999")"},
      {"1.2.3.4:http", R"(invalid port "http" parsing "1.2.3.4:http")"},
      {"[1.2.3.4]:80",
       R"(invalid ip:port "[1.2.3.4]:80", square brackets can only be used with IPv6 addresses)"},
      {"::1:80",
       R"(invalid ip:port "::1:80", IPv6 addresses must be surrounded by square brackets)"},
      {"x:80", R"(ParseAddr("x"): unable to parse IP)"},
  };
  for (const Case& c : cases) {
    Result<AddrPort> r = ParseAddrPort(c.in);
    EXPECT_EQ(r.err ? r.err.message() : r.value.String(), c.want) << c.in;
  }
  EXPECT_EQ(AddrPort().String(), "invalid AddrPort");
  EXPECT_EQ(AddrPort().MarshalText(), "");
  // Equal addresses order by port.
  EXPECT_LT(ParseAddrPort("1.2.3.4:80").value.Compare(ParseAddrPort("1.2.3.4:81").value), 0);
}

TEST(ParsePrefix, TextFormsAndMasking) {
  struct Case {
    const char* in;
    const char* want;  // text form, or the error
    const char* masked;
  };
  // Masked must clear host bits per family. /104 on a mapped address is the 96 bits of ::ffff:
  // plus one IPv4 octet, giving ::ffff:10.0.0.0. /33 keeps one bit of the fifth byte, turning ffff
  // into 8000.
  const Case cases[] = {
      {"10.1.2.3/8", "10.1.2.3/8", "10.0.0.0/8"},
      {"192.168.1.7/24", "192.168.1.7/24", "192.168.1.0/24"},
      {"10.1.2.3/32", "10.1.2.3/32", "10.1.2.3/32"},
      {"0.0.0.0/0", "0.0.0.0/0", "0.0.0.0/0"},
      {"::/0", "::/0", "::/0"},
      {"2001:db8::1/32", "2001:db8::1/32", "2001:db8::/32"},
      {"2001:db8:ffff::/33", "2001:db8:ffff::/33", "2001:db8:8000::/33"},
      {"::ffff:10.1.2.3/104", "::ffff:10.1.2.3/104", "::ffff:10.0.0.0/104"},
      {"10.0.0.0", R"(netip.ParsePrefix("10.0.0.0"): no '/')", ""},
      {"10.0.0.0/33", R"(netip.ParsePrefix("10.0.0.0/33"): prefix length out of range)", ""},
      {"::/129", R"(netip.ParsePrefix("::/129"): prefix length out of range)", ""},
      {"10.0.0.0/-1", R"(netip.ParsePrefix("10.0.0.0/-1"): bad bits after slash: "-1")", ""},
      {"10.0.0.0/08", R"(netip.ParsePrefix("10.0.0.0/08"): bad bits after slash: "08")", ""},
      {"10.0.0.0/", R"(netip.ParsePrefix("10.0.0.0/"): bad bits after slash: "")", ""},
      {"10.0.0.0/99999999999",
       R"(netip.ParsePrefix("10.0.0.0/99999999999"): bad bits after slash: "99999999999")", ""},
      {"fe80::1%eth0/64",
       R"(netip.ParsePrefix("fe80::1%eth0/64"): IPv6 zones cannot be present in a prefix)", ""},
      {"x/8", R"(netip.ParsePrefix("x/8"): ParseAddr("x"): unable to parse IP)", ""},
  };
  for (const Case& c : cases) {
    Result<Prefix> r = ParsePrefix(c.in);
    EXPECT_EQ(r.err ? r.err.message() : r.value.String(), c.want) << c.in;
    if (!r.err) {
      EXPECT_EQ(r.value.Masked().String(), c.masked) << c.in;
    }
  }
  // The zero Prefix is invalid and marshals empty. From with 33 bits on IPv4 gives an invalid
  // Prefix, and From drops the zone.
  EXPECT_EQ(Prefix().String(), "invalid Prefix");
  EXPECT_EQ(Prefix().MarshalText(), "");
  EXPECT_FALSE(Prefix::From(MustAddr("1.2.3.4"), 33).IsValid());
  EXPECT_EQ(Prefix::From(MustAddr("fe80::1%eth0"), 64).String(), "fe80::1/64");
}

TEST(Prefix, Contains) {
  Prefix ten = ParsePrefix("10.0.0.0/8").value;
  Prefix v6 = ParsePrefix("2001:db8::/32").value;
  // Each case holds a reference to ten or v6, both of which outlive the loop.
  struct Case {
    const Prefix& p;
    const char* ip;
    bool want;
  };
  // A mapped address is never in an IPv4 prefix because its BitLen differs, and a zoned address is
  // in no prefix.
  const Case cases[] = {
      {ten, "10.255.1.1", true},       {ten, "11.0.0.1", false},
      {ten, "::ffff:10.0.0.1", false},  // other family
      {v6, "2001:db8:1::5", true},     {v6, "2001:db9::", false},
      {v6, "2001:db8::1%eth0", false},  // zoned
  };
  for (const Case& c : cases) EXPECT_EQ(c.p.Contains(MustAddr(c.ip)), c.want) << c.ip;
  // Contains is false when either side is invalid.
  EXPECT_FALSE(Prefix().Contains(MustAddr("10.0.0.1")));
  EXPECT_FALSE(ten.Contains(Addr()));
}

struct Endpoints {
  Addr IP;
  AddrPort Public;
  Prefix Route;
  Addr Optional;
  // Fields hands each member and its JSON key to the visitor v. json::kOmitEmpty marks Optional,
  // which the first Marshal expects to be absent when zero, while the zero IP, Public and Route
  // appear as empty strings.
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("IP", s.IP);
    v("Public", s.Public);
    v("Route", s.Route);
    v("Optional", s.Optional, json::kOmitEmpty);
  }
};

TEST(NetipCodec, TextFormWithEmptyForTheZeroValue) {
  Endpoints e;
  // Zero values marshal through MarshalText as "".
  EXPECT_EQ(json::Marshal(e), R"({"IP":"","Public":"","Route":""})");
  const std::string text =
      R"({"IP":"fe80::1%eth0","Public":"[2001:db8::1]:443","Route":"10.0.0.0/8","Optional":"::ffff:1.2.3.4"})";
  // A full document must come back byte for byte after Unmarshal and then Marshal.
  ASSERT_FALSE(json::Unmarshal(text, e));
  EXPECT_EQ(json::Marshal(e), text);

  // Empty strings decode to zero values through the Unmarshal functions.
  ASSERT_FALSE(json::Unmarshal(R"({"IP":"","Public":""})", e));
  EXPECT_FALSE(e.IP.IsValid());
  EXPECT_FALSE(e.Public.IsValid());
  // A parse error is prefixed with its field name.
  EXPECT_EQ(json::Unmarshal(R"({"IP":"1.2.3"})", e).message(),
            R"(IP: ParseAddr("1.2.3"): IPv4 address too short)");
  // A number where text is expected must give an error; only that one is set is checked.
  EXPECT_TRUE(json::Unmarshal(R"({"Route":8})", e));
}

}  // namespace
}  // namespace quelmo::lib::netip
