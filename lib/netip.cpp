/*
 * Parses and prints IP addresses, address-port pairs and prefixes. Every Addr keeps 16 bytes, with
 * IPv4 stored after the ::ffff: prefix, plus a kind tag saying whether it was read as IPv4 or
 * IPv6, so masking, comparing and printing all work on one layout. ParseAddr chooses the IPv4 or
 * IPv6 parser, and ParseAddrPort and ParsePrefix split off their suffix and reuse it. Prefix
 * masking goes through Addr::PrefixOf, and the Append helpers build the text that String and
 * MarshalText return. Each Unmarshal function turns empty text into the zero value without an
 * error.
 */
#include "lib/netip.h"

#include <algorithm>
#include <charconv>

#include "lib/quote.h"

namespace quelmo::lib::netip {
namespace {

// The first twelve bytes of an IPv4-mapped address. From4 writes them and Is4In6 tests for them,
// so an IPv4 Addr and its mapped IPv6 twin share all 16 bytes and differ only in kind_.
constexpr std::array<uint8_t, 12> kV4InV6Prefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// Builds ParseAddr's error text: the call with the whole input quoted, then the fault, then, when
// `at` is given, the unparsed rest where it was found, e.g. ParseAddr("1:2;3"): unexpected
// character, want colon (at ";3").
Error AddrError(std::string_view in, std::string_view msg, std::string_view at = {}) {
  std::string text = "ParseAddr(" + Quote(in) + "): " + std::string(msg);
  if (!at.empty()) text += " (at " + Quote(at) + ")";
  return Error::New(std::move(text));
}

// Parses in[off:end] as a dotted quad into out[0..3].
Error ParseIPv4Fields(std::string_view in, size_t off, size_t end, uint8_t* out) {
  // `in` stays whole so an error quotes the full address, even when only the embedded IPv4 tail of
  // an IPv6 text is parsed here.
  std::string_view s = in.substr(off, end - off);
  // val is the current octet, pos the number of octets stored so far, and digits the digit count
  // of the current octet.
  int val = 0, pos = 0, digits = 0;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      // A second digit after a lone 0 is a leading zero. "01" fails here, while "0" and "10" pass
      // because digits or val differ.
      if (digits == 1 && val == 0) return AddrError(in, "IPv4 field has octet with leading zero");
      val = val * 10 + (c - '0');
      digits++;
      // Checked after every digit, so "256" fails on its last digit and val never grows past one
      // octet's worth plus a digit.
      if (val > 255) return AddrError(in, "IPv4 field has value >255");
    } else if (c == '.') {
      // A dot that comes first, comes last or follows another dot leaves an octet with no digits.
      // The error points at the rest from that dot, e.g. ".2.3" for "1..2.3".
      if (i == 0 || i == s.size() - 1 || s[i - 1] == '.') {
        return AddrError(in, "IPv4 field must have at least one digit", s.substr(i));
      }
      // A fourth dot means a fifth octet would follow.
      if (pos == 3) return AddrError(in, "IPv4 address too long");
      out[pos++] = static_cast<uint8_t>(val);
      val = 0;
      digits = 0;
    } else {
      return AddrError(in, "unexpected character", s.substr(i));
    }
  }
  // The last octet has no dot after it and is stored below, so fewer than three dots means fewer
  // than four octets.
  if (pos < 3) return AddrError(in, "IPv4 address too short");
  out[3] = static_cast<uint8_t>(val);
  return {};
}

Result<Addr> ParseIPv4(std::string_view in) {
  std::array<uint8_t, 4> b{};
  // On failure the zero Addr goes back together with the error.
  if (Error e = ParseIPv4Fields(in, 0, in.size(), b.data())) return {{}, e};
  return {Addr::From4(b), {}};
}

Result<Addr> ParseIPv6(std::string_view in) {
  std::string_view s = in;
  std::string_view zone;
  // Everything after the first '%' is the zone. It is cut off before the groups are parsed and
  // attached to the result at the end.
  if (size_t pct = s.find('%'); pct != std::string_view::npos) {
    zone = s.substr(pct + 1);
    s = s.substr(0, pct);
    if (zone.empty()) return {{}, AddrError(in, "zone must be a non-empty string")};
  }
  // ip fills from front to back. i is the next byte to write, and ellipsis is the byte index where
  // "::" stood, or -1 when there is none.
  std::array<uint8_t, 16> ip{};
  int ellipsis = -1;
  // A leading "::" is taken here because the loop below expects digits before every colon. "::"
  // alone is the unspecified address, keeping any zone.
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    s.remove_prefix(2);
    if (s.empty()) return {Addr::IPv6Unspecified().WithZone(std::string(zone)), {}};
  }
  // Each pass reads one group of up to four hex digits into acc, stores it as two bytes and
  // consumes the ':' or "::" that follows.
  int i = 0;
  while (i < 16) {
    size_t off = 0;
    uint32_t acc = 0;
    for (; off < s.size(); off++) {
      char c = s[off];
      if (c >= '0' && c <= '9') {
        acc = (acc << 4) + static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        acc = (acc << 4) + static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        acc = (acc << 4) + static_cast<uint32_t>(c - 'A' + 10);
      } else {
        break;
      }
      // off counts the digits before the current one, so the fifth digit fails. "12345::" reports
      // the whole remaining text.
      if (off > 3) {
        return {{}, AddrError(in, "each colon-separated field must have at most 4 hex digits", s)};
      }
      if (acc > 0xffff) return {{}, AddrError(in, "IPv6 field has value >=2^16", s)};
    }
    // A field must start with a hex digit, so "g::" fails here.
    if (off == 0) {
      return {{}, AddrError(in, "each colon-separated field must have at least one digit", s)};
    }
    // Digits followed by '.' were really the first octet of an embedded IPv4 address, which is
    // parsed again from the start of this field.
    if (off < s.size() && s[off] == '.') {
      // Without "::" the IPv4 part must start at byte 12, after six groups. With "::", the shift
      // below moves it to the end.
      if (ellipsis < 0 && i != 12) {
        return {{},
                AddrError(
                    in, "embedded IPv4 address must replace the final 2 fields of the address", s)};
      }
      if (i + 4 > 16) {
        return {
            {},
            AddrError(in, "too many hex fields to fit an embedded IPv4 at the end of the address",
                      s)};
      }
      // end is where the address text stops in `in`, before any "%zone". Because s runs up to that
      // point, end - s.size() is this field's offset in `in`.
      size_t end = in.size() - (zone.empty() ? 0 : zone.size() + 1);
      if (Error e = ParseIPv4Fields(in, end - s.size(), end, ip.data() + i)) return {{}, e};
      // Emptying s marks the input as consumed, so the trailing-garbage check below passes.
      s = {};
      i += 4;
      break;
    }
    ip[i] = static_cast<uint8_t>(acc >> 8);
    ip[i + 1] = static_cast<uint8_t>(acc);
    i += 2;
    s.remove_prefix(off);
    if (s.empty()) break;
    // Only a colon may follow a group. A lone trailing colon, as in "1:", is rejected next.
    if (s[0] != ':') return {{}, AddrError(in, "unexpected character, want colon", s)};
    if (s.size() == 1) return {{}, AddrError(in, "colon must be followed by more characters", s)};
    s.remove_prefix(1);
    // A second colon right away is "::". ellipsis records the byte index just after the groups
    // read so far.
    if (s[0] == ':') {
      if (ellipsis >= 0) return {{}, AddrError(in, "multiple :: in address", s)};
      ellipsis = i;
      s.remove_prefix(1);
      if (s.empty()) break;
    }
  }
  // The loop also stops once 16 bytes are filled, leaving a ninth group in s: "1:2:3:4:5:6:7:8:9"
  // fails with "9".
  if (!s.empty()) return {{}, AddrError(in, "trailing garbage after address", s)};
  // Fewer than 16 bytes need "::" to fill the gap. The bytes from ellipsis on move right by n, and
  // n zero bytes take their place. For "2001:db8::1": i=6, ellipsis=4, n=10, so bytes 4..5 move to
  // 14..15 and bytes 4..13 become zero.
  if (i < 16) {
    if (ellipsis < 0) return {{}, AddrError(in, "address string too short")};
    int n = 16 - i;
    for (int j = i - 1; j >= ellipsis; j--) ip[j + n] = ip[j];
    for (int j = ellipsis; j < ellipsis + n; j++) ip[j] = 0;
  } else if (ellipsis >= 0) {
    // A full 16 bytes leave "::" nothing to stand for, as in "1:2:3:4:5:6:7::8".
    return {{}, AddrError(in, "the :: must expand to at least one field of zeros")};
  }
  return {Addr::From16(ip).WithZone(std::string(zone)), {}};
}

// Decimal text for a port or prefix length, both at most five digits.
void AppendDecimal(std::string& out, unsigned v) {
  char buf[8];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

// Lowercase hex without leading zeros, as to_chars writes it. A group has at most four digits.
void AppendHex16(std::string& out, unsigned v) {
  char buf[8];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  out.append(buf, end);
}

// The i-th of eight big-endian 16-bit groups.
uint16_t Group(const std::array<uint8_t, 16>& b, int i) {
  return static_cast<uint16_t>((b[2 * i] << 8) | b[2 * i + 1]);
}

// Writes bytes 12..15, the IPv4 part of the mapped layout, as a dotted quad of at most 15
// characters.
void AppendV4(std::string& out, const std::array<uint8_t, 16>& b) {
  // Into a buffer first: tables and JSON outputs write one per peer.
  char text[15];
  char* p = text;
  for (int i = 12; i < 16; i++) {
    if (i > 12) *p++ = '.';
    // An octet has at most three digits; bounding each by them keeps every
    // write visibly inside the buffer.
    p = std::to_chars(p, p + 3, b[i]).ptr;
  }
  out.append(text, p);
}

// RFC 5952: lowercase, no leading zeros, the longest run of two or more zero
// groups (the first of equal runs) written as "::".
void AppendV6(std::string& out, const std::array<uint8_t, 16>& b) {
  // First pass: from each start i, count the zero groups that follow. A run replaces the best one
  // only if it is at least two long and strictly longer, so among equal runs the first one stays.
  int zero_start = -1, zero_len = 0;
  for (int i = 0; i < 8; i++) {
    int j = i;
    while (j < 8 && Group(b, j) == 0) j++;
    if (j - i >= 2 && j - i > zero_len) {
      zero_start = i;
      zero_len = j - i;
    }
  }
  // Second pass: at zero_start, write "::" and skip the run. The group right after the run gets no
  // separator because "::" already ends in a colon. For 1:0:0:2:0:0:0:3, the run at 4..6 beats the
  // run at 1..2, giving "1:0:0:2::3".
  for (int i = 0; i < 8; i++) {
    if (i == zero_start) {
      out += "::";
      i += zero_len - 1;
      continue;
    }
    if (i > 0 && i != zero_start + zero_len) out += ':';
    AppendHex16(out, Group(b, i));
  }
}

}  // namespace

// Stores IPv4 in the mapped layout but tagged k4, so it prints dotted and sorts before IPv6.
Addr Addr::From4(const std::array<uint8_t, 4>& b) {
  Addr a;
  std::copy(kV4InV6Prefix.begin(), kV4InV6Prefix.end(), a.bytes_.begin());
  std::copy(b.begin(), b.end(), a.bytes_.begin() + 12);
  a.kind_ = Kind::k4;
  return a;
}

Addr Addr::From16(const std::array<uint8_t, 16>& b) {
  Addr a;
  a.bytes_ = b;
  a.kind_ = Kind::k6;
  return a;
}

bool Addr::Is4In6() const {
  return Is6() && std::equal(kV4InV6Prefix.begin(), kV4InV6Prefix.end(), bytes_.begin());
}

bool Addr::IsUnspecified() const {
  if (Is4()) return bytes_[12] == 0 && bytes_[13] == 0 && bytes_[14] == 0 && bytes_[15] == 0;
  return Is6() && bytes_ == std::array<uint8_t, 16>{};
}

bool Addr::IsLoopback() const {
  if (Is4In6()) return Unmap().IsLoopback();
  if (Is4()) return bytes_[12] == 127;
  if (Is6()) {
    std::array<uint8_t, 16> one{};
    one[15] = 1;
    return bytes_ == one;
  }
  return false;
}

// The 172.16/12 test keeps the high nibble of the second byte: 172.31 gives 31&0xf0=16 and passes,
// while 172.32 gives 32 and fails. fc00::/7 matches a first byte of 0xfc or 0xfd.
bool Addr::IsPrivate() const {
  if (Is4In6()) return Unmap().IsPrivate();
  if (Is4()) {
    return bytes_[12] == 10 || (bytes_[12] == 172 && (bytes_[13] & 0xf0) == 16) ||
           (bytes_[12] == 192 && bytes_[13] == 168);
  }
  return Is6() && (bytes_[0] & 0xfe) == 0xfc;
}

int Addr::BitLen() const {
  switch (kind_) {
    case Kind::k4:
      return 32;
    case Kind::k6:
      return 128;
    default:
      return 0;
  }
}

// The bytes stay the same and only the kind switches to k4. The zone is dropped because IPv4
// carries none.
Addr Addr::Unmap() const {
  if (!Is4In6()) return *this;
  Addr a = *this;
  a.kind_ = Kind::k4;
  a.zone_.clear();
  return a;
}

Addr Addr::WithZone(std::string zone) const {
  Addr a = *this;
  if (Is6()) a.zone_ = std::move(zone);
  return a;
}

std::array<uint8_t, 4> Addr::As4() const {
  return {bytes_[12], bytes_[13], bytes_[14], bytes_[15]};
}

// Negative lengths and lengths beyond the family are errors. An invalid Addr gives the zero Prefix
// with no error.
Result<Prefix> Addr::PrefixOf(int bits) const {
  if (bits < 0) return {{}, Error::New("negative Prefix bits")};
  int effective = bits;
  switch (kind_) {
    case Kind::kInvalid:
      return {{}, {}};
    case Kind::k4:
      if (bits > 32) {
        return {{}, Error::New("prefix length " + std::to_string(bits) + " too large for IPv4")};
      }
      // Masking works on positions in the 16-byte layout, so adding 96 keeps the ::ffff: prefix
      // bytes whole.
      effective += 96;
      break;
    case Kind::k6:
      if (bits > 128) {
        return {{}, Error::New("prefix length " + std::to_string(bits) + " too large for IPv6")};
      }
      break;
  }
  Addr masked = *this;
  masked.zone_.clear();
  // Each byte keeps its top `keep` bits through the low byte of 0xff00 >> keep: keep 0 gives 0x00,
  // 1 gives 0x80, 8 gives 0xff. For 2001:db8:ffff::/33, byte 4 keeps one bit, so 0xff becomes
  // 0x80, giving 2001:db8:8000::.
  for (int i = 0; i < 16; i++) {
    int keep = std::clamp(effective - i * 8, 0, 8);
    masked.bytes_[i] &= static_cast<uint8_t>(0xff00 >> keep);
  }
  // The Prefix gets the caller's bits, not effective, so an IPv4 prefix keeps its own length.
  return {Prefix::From(masked, bits), {}};
}

// Appends nothing for the zero Addr. A mapped address prints as "::ffff:" and a dotted quad
// instead of two hex groups.
void Addr::AppendTo(std::string& out) const {
  switch (kind_) {
    case Kind::kInvalid:
      return;
    case Kind::k4:
      AppendV4(out, bytes_);
      return;
    case Kind::k6:
      if (Is4In6()) {
        out += "::ffff:";
        AppendV4(out, bytes_);
      } else {
        AppendV6(out, bytes_);
      }
      if (!zone_.empty()) {
        out += '%';
        out += zone_;
      }
      return;
  }
}

// Differs from MarshalText only for the zero Addr.
std::string Addr::String() const {
  if (!IsValid()) return "invalid IP";
  return MarshalText();
}

std::string Addr::MarshalText() const {
  std::string out;
  // 15 is the longest IPv4 text. 39 is eight four-digit groups plus seven colons. A zone or the
  // mapped form can go past this reserve.
  out.reserve(Is4() ? 15 : 39);
  AppendTo(out);
  return out;
}

// BitLen comes first, so the order is invalid < IPv4 < IPv6 whatever the bytes. The arrays compare
// byte by byte, which is numeric order for big-endian bytes. Equal addresses then order by zone,
// with the empty zone first.
int Addr::Compare(const Addr& other) const {
  if (int a = BitLen(), b = other.BitLen(); a != b) return a < b ? -1 : 1;
  if (bytes_ != other.bytes_) return bytes_ < other.bytes_ ? -1 : 1;
  if (zone_ != other.zone_) return zone_ < other.zone_ ? -1 : 1;
  return 0;
}

Result<Addr> ParseAddr(std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '.':
        return ParseIPv4(s);
      case ':':
        return ParseIPv6(s);
      case '%':
        return {{}, AddrError(s, "missing IPv6 address")};
      default:
        break;
    }
  }
  // No separator at all, empty text included.
  return {{}, AddrError(s, "unable to parse IP")};
}

// After a non-empty text, out always takes the parse result, which is the zero Addr when parsing
// fails.
Error UnmarshalAddr(std::string_view text, Addr& out) {
  if (text.empty()) {
    out = Addr();
    return {};
  }
  Result<Addr> r = ParseAddr(text);
  out = std::move(r.value);
  return r.err;
}

// --- AddrPort --------------------------------------------------------------

std::string AddrPort::String() const {
  if (!IsValid()) return "invalid AddrPort";
  return MarshalText();
}

// IPv6 addresses, mapped ones included, go in brackets with any zone inside, as in
// "[fe80::1%eth0]:80".
std::string AddrPort::MarshalText() const {
  if (!IsValid()) return "";
  std::string out;
  out.reserve(48);
  if (addr_.Is4()) {
    addr_.AppendTo(out);
  } else {
    out += '[';
    addr_.AppendTo(out);
    out += ']';
  }
  out += ':';
  AppendDecimal(out, port_);
  return out;
}

// Compares addresses first, and the port breaks ties.
int AddrPort::Compare(const AddrPort& other) const {
  if (int c = addr_.Compare(other.addr_); c != 0) return c;
  if (port_ != other.port_) return port_ < other.port_ ? -1 : 1;
  return 0;
}

// Splits at the last ':' so an IPv6 address keeps its colons, then checks that brackets were used
// exactly for IPv6. The port is checked before the address, so "x:99999" reports the port.
Result<AddrPort> ParseAddrPort(std::string_view s) {
  size_t colon = s.rfind(':');
  if (colon == std::string_view::npos) return {{}, Error::New("not an ip:port")};
  std::string_view ip = s.substr(0, colon), port = s.substr(colon + 1);
  if (ip.empty()) return {{}, Error::New("no IP")};
  if (port.empty()) return {{}, Error::New("no port")};
  bool v6 = false;
  if (ip[0] == '[') {
    if (ip.size() < 2 || ip.back() != ']') return {{}, Error::New("missing ]")};
    ip = ip.substr(1, ip.size() - 2);
    v6 = true;
  }
  unsigned p = 0;
  // from_chars accepts leading zeros, so "0443" is port 443. Text that is not entirely digits,
  // like "http", fails.
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
  // 65535 is the largest uint16_t, so larger values fail here rather than wrapping in the cast
  // below.
  if (ec != std::errc() || end != port.data() + port.size() || p > 65535) {
    return {{}, Error::New("invalid port " + Quote(port) + " parsing " + Quote(s))};
  }
  Result<Addr> a = ParseAddr(ip);
  if (a.err) return {{}, a.err};
  if (v6 && a.value.Is4()) {
    return {{},
            Error::New("invalid ip:port " + Quote(s) +
                       ", square brackets can only be used with IPv6 addresses")};
  }
  if (!v6 && a.value.Is6()) {
    return {{},
            Error::New("invalid ip:port " + Quote(s) +
                       ", IPv6 addresses must be surrounded by square brackets")};
  }
  return {AddrPort(std::move(a.value), static_cast<uint16_t>(p)), {}};
}

// Same contract as UnmarshalAddr: empty text gives the zero AddrPort and no error.
Error UnmarshalAddrPort(std::string_view text, AddrPort& out) {
  if (text.empty()) {
    out = AddrPort();
    return {};
  }
  Result<AddrPort> r = ParseAddrPort(text);
  out = std::move(r.value);
  return r.err;
}

// --- Prefix ----------------------------------------------------------------

Prefix Prefix::From(const Addr& addr, int bits) {
  Prefix p;
  // The zone is dropped even from IPv6, so From(fe80::1%eth0, 64) prints "fe80::1/64".
  p.addr_ = addr.WithZone("");
  // An out-of-range length keeps the address but makes the prefix invalid.
  if (addr.IsValid() && bits >= 0 && bits <= addr.BitLen()) p.bits_ = bits;
  return p;
}

// Masks again on every call. The stored address keeps its host bits, which String shows.
Prefix Prefix::Masked() const {
  if (!IsValid()) return Prefix();
  Result<Prefix> r = addr_.PrefixOf(bits_);
  return r.err ? Prefix() : r.value;
}

bool Prefix::Contains(const Addr& ip) const {
  if (!IsValid() || !ip.Zone().empty() || ip.BitLen() != addr_.BitLen()) return false;
  Result<Prefix> r = ip.PrefixOf(bits_);
  return !r.err && r.value.addr() == Masked().addr();
}

std::string Prefix::String() const {
  if (!IsValid()) return "invalid Prefix";
  return MarshalText();
}

// Only the default-constructed Prefix prints empty. One made by From with an out-of-range length
// keeps its address and prints "invalid Prefix".
std::string Prefix::MarshalText() const {
  if (*this == Prefix()) return "";
  if (!IsValid()) return "invalid Prefix";
  std::string out;
  out.reserve(44);
  addr_.AppendTo(out);
  out += '/';
  AppendDecimal(out, static_cast<unsigned>(bits_));
  return out;
}

Result<Prefix> ParsePrefix(std::string_view s) {
  // Every message, ParseAddr's included, gets the netip.ParsePrefix("...") prefix.
  auto fail = [&](std::string_view msg) -> Result<Prefix> {
    return {{}, Error::New("netip.ParsePrefix(" + Quote(s) + "): " + std::string(msg))};
  };
  // Splits at the last '/'. The address part goes through ParseAddr, and its error is kept as the
  // message.
  size_t slash = s.rfind('/');
  if (slash == std::string_view::npos) return fail("no '/'");
  Result<Addr> a = ParseAddr(s.substr(0, slash));
  if (a.err) return fail(a.err.message());
  if (a.value.Is6() && !a.value.Zone().empty()) {
    return fail("IPv6 zones cannot be present in a prefix");
  }
  // A single character goes straight to from_chars, which rejects "-" and empty text. Longer text
  // must start with 1-9, so "08" and "-1" fail.
  std::string_view bits_text = s.substr(slash + 1);
  // No sign and no leading zeros.
  if (bits_text.size() > 1 && (bits_text[0] < '1' || bits_text[0] > '9')) {
    return fail("bad bits after slash: " + Quote(bits_text));
  }
  int bits = 0;
  // from_chars also fails on overflow, so "99999999999" is a bad length, not an out-of-range one.
  auto [end, ec] = std::from_chars(bits_text.data(), bits_text.data() + bits_text.size(), bits);
  if (ec != std::errc() || end != bits_text.data() + bits_text.size()) {
    return fail("bad bits after slash: " + Quote(bits_text));
  }
  // Up to 32 bits pass for IPv4 and up to 128 for IPv6, mapped addresses included, so From then
  // accepts them.
  if (bits > a.value.BitLen()) {
    return fail("prefix length out of range");
  }
  return {Prefix::From(a.value, bits), {}};
}

Error UnmarshalPrefix(std::string_view text, Prefix& out) {
  if (text.empty()) {
    out = Prefix();
    return {};
  }
  Result<Prefix> r = ParsePrefix(text);
  out = std::move(r.value);
  return r.err;
}

}  // namespace quelmo::lib::netip
