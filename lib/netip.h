// IP addresses, address-and-port pairs and prefixes as small values. Their text
// is the one the daemon writes, so what is read and written again comes out as
// it came in: IPv4 as four decimal fields without leading zeros, IPv6 by RFC 5952
// (lower case, no leading zeros, the longest run of zero groups as "::"),
// "::ffff:1.2.3.4" for IPv4-mapped addresses, a zone after "%", and
// "[v6%zone]:port" for an IPv6 address with a port.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "lib/error.h"

namespace quelmo::lib::netip {

class Prefix;

class Addr {
 public:
  // The zero Addr is not a valid address; it prints as "invalid IP".
  Addr() = default;
  static Addr From4(const std::array<uint8_t, 4>& b);
  static Addr From16(const std::array<uint8_t, 16>& b);
  static Addr IPv6Unspecified() { return From16({}); }

  bool IsValid() const { return kind_ != Kind::kInvalid; }
  bool Is4() const { return kind_ == Kind::k4; }
  bool Is6() const { return kind_ == Kind::k6; }
  // An IPv6 address of the form ::ffff:a.b.c.d.
  bool Is4In6() const;
  bool IsUnspecified() const;
  bool IsLoopback() const;
  // 10/8, 172.16/12, 192.168/16 and fc00::/7 (RFC 1918, RFC 4193).
  bool IsPrivate() const;
  // 0 for the zero Addr, 32 for IPv4, 128 for IPv6.
  int BitLen() const;

  // Is4In6 addresses become IPv4; every other address is returned unchanged.
  Addr Unmap() const;
  const std::string& Zone() const { return zone_; }
  // Only IPv6 addresses carry a zone: IPv4 and the zero Addr come back without.
  Addr WithZone(std::string zone) const;
  // The address with all but the first `bits` bits cleared, zone dropped.
  Result<Prefix> PrefixOf(int bits) const;

  // IPv4 addresses take the last four bytes (IPv4-mapped form).
  std::array<uint8_t, 16> As16() const { return bytes_; }
  std::array<uint8_t, 4> As4() const;  // only for Is4 or Is4In6 addresses

  std::string String() const;
  // The text form, empty for the zero Addr.
  std::string MarshalText() const;
  void AppendTo(std::string& out) const;

  // Orders by BitLen (invalid, IPv4, IPv6), then numerically, then by zone.
  int Compare(const Addr& other) const;
  bool Less(const Addr& other) const { return Compare(other) < 0; }
  friend bool operator==(const Addr&, const Addr&) = default;
  friend bool operator<(const Addr& a, const Addr& b) { return a.Less(b); }

 private:
  enum class Kind : uint8_t { kInvalid, k4, k6 };
  std::array<uint8_t, 16> bytes_{};  // IPv4 kept in the mapped form
  Kind kind_ = Kind::kInvalid;
  std::string zone_;
};

// An error names the call and the quoted text, then the fault, and where it
// was found when that helps: ParseAddr("1.2.3"): IPv4 address too short;
// ParseAddr("1:2;3"): unexpected character, want colon (at ";3").
Result<Addr> ParseAddr(std::string_view s);
// Empty text gives the zero Addr.
Error UnmarshalAddr(std::string_view text, Addr& out);

class AddrPort {
 public:
  AddrPort() = default;
  AddrPort(Addr addr, uint16_t port) : addr_(std::move(addr)), port_(port) {}

  const Addr& addr() const { return addr_; }
  uint16_t port() const { return port_; }
  bool IsValid() const { return addr_.IsValid(); }

  // "1.2.3.4:80", "[::1%eth0]:80"; "invalid AddrPort" for the zero value.
  std::string String() const;
  // The text form, empty when the address is the zero Addr.
  std::string MarshalText() const;

  int Compare(const AddrPort& other) const;
  friend bool operator==(const AddrPort&, const AddrPort&) = default;

 private:
  Addr addr_;
  uint16_t port_ = 0;
};

Result<AddrPort> ParseAddrPort(std::string_view s);
Error UnmarshalAddrPort(std::string_view text, AddrPort& out);

class Prefix {
 public:
  // The zero Prefix is not valid.
  Prefix() = default;
  // An invalid Prefix when bits is outside 0..addr.BitLen(); the zone is dropped.
  static Prefix From(const Addr& addr, int bits);

  const Addr& addr() const { return addr_; }
  // -1 for an invalid Prefix.
  int bits() const { return bits_; }
  bool IsValid() const { return bits_ >= 0; }

  // The prefix with its host bits cleared (zero Prefix when invalid).
  Prefix Masked() const;
  // False when either side is invalid, of another family or has a zone.
  bool Contains(const Addr& ip) const;

  // "10.0.0.0/8"; "invalid Prefix" when invalid.
  std::string String() const;
  // The text form, empty for the zero Prefix.
  std::string MarshalText() const;

  friend bool operator==(const Prefix&, const Prefix&) = default;

 private:
  Addr addr_;
  int bits_ = -1;
};

// The length after "/" is decimal without sign or leading zeros. An error names
// the call and the quoted text: netip.ParsePrefix("10.0.0.0/33"): prefix length
// out of range; a bad address adds ParseAddr's error. Users see it inside
// "ipn: invalid route ...".
Result<Prefix> ParsePrefix(std::string_view s);
Error UnmarshalPrefix(std::string_view text, Prefix& out);

}  // namespace quelmo::lib::netip
