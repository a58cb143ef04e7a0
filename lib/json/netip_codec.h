// Addresses, address-and-port pairs and prefixes are JSON strings in their text
// form; the zero (invalid) value is the empty string, both ways.
#pragma once

#include "lib/json/codec.h"
#include "lib/netip.h"

namespace quelmo::lib::json {

template <class T, Error (*Unmarshal)(std::string_view, T&)>
struct NetipTextCodec {
  static void Encode(Writer& w, const T& v) { w.String(v.MarshalText()); }
  static Error Decode(const Value& j, T& v) {
    if (!j.is_string()) return TypeError(j, "string");
    return Unmarshal(j.get_ref<const std::string&>(), v);
  }
  static Error DecodeString(std::string_view s, T& v) { return Unmarshal(s, v); }
  static bool IsEmpty(const T& v) { return !v.IsValid(); }
};

template <>
struct Codec<netip::Addr> : NetipTextCodec<netip::Addr, netip::UnmarshalAddr> {};
template <>
struct Codec<netip::AddrPort> : NetipTextCodec<netip::AddrPort, netip::UnmarshalAddrPort> {};
template <>
struct Codec<netip::Prefix> : NetipTextCodec<netip::Prefix, netip::UnmarshalPrefix> {};

}  // namespace quelmo::lib::json
