// Times in JSON are RFC 3339 text with the fraction of the second (trailing
// zeros dropped) and the offset they were read with; null leaves a time as it was.
#pragma once

#include "lib/json/codec.h"
#include "lib/time.h"

namespace quelmo::lib::json {

template <>
struct Codec<Time> {
  static void Encode(Writer& w, const Time& t) { w.String(t.RFC3339Text(true).view()); }
  static Error Decode(const Value& j, Time& t) {
    if (!j.is_string()) return Error::New("Time.UnmarshalJSON: input is not a JSON string");
    return DecodeString(j.get_ref<const std::string&>(), t);
  }
  static Error DecodeString(std::string_view s, Time& t) {
    Result<Time> r = ParseRFC3339Strict(s);
    if (r.err) return r.err;
    t = r.value;
    return {};
  }
  // Lets a member marked omit-when-empty leave out the zero time.
  static bool IsEmpty(const Time& t) { return t.IsZero(); }
};

}  // namespace quelmo::lib::json
