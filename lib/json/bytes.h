// A byte list, written in JSON as standard Base64 text.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/base64.h"
#include "lib/json/codec.h"

namespace quelmo::lib::json {

// A list of bytes that `kOmitEmpty` leaves out when it holds none; equality compares the bytes
// alone.
struct Bytes {
  std::vector<uint8_t> data;
  bool empty() const { return data.empty(); }
  friend bool operator==(const Bytes&, const Bytes&) = default;
};

template <>
struct Codec<Bytes> {
  static void Encode(Writer& w, const Bytes& b) { w.String(Base64Encode(b.data)); }
  // Only a JSON string is accepted. A Base64 error is returned as it came, and `b` is assigned
  // only after a clean decode, so a failure leaves the old bytes in place.
  static Error Decode(const Value& j, Bytes& b) {
    if (!j.is_string()) return TypeError(j, "string");
    Result<std::vector<uint8_t>> r = Base64Decode(j.get_ref<const std::string&>());
    if (r.err) return r.err;
    b.data = std::move(r.value);
    return {};
  }
  static bool IsEmpty(const Bytes& b) { return b.data.empty(); }
};

}  // namespace quelmo::lib::json
