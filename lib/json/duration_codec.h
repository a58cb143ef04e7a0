// Durations in JSON are integer nanosecond counts.
#pragma once

#include <cstdint>
#include <limits>

#include "lib/duration.h"
#include "lib/json/codec.h"

namespace quelmo::lib::json {

// Decode accepts any whole number an int64_t holds, as the full range is passed to DecodeInt; on
// an error `d` keeps its earlier value.
template <>
struct Codec<Duration> {
  static void Encode(Writer& w, Duration d) { w.Int(d.count()); }
  static Error Decode(const Value& j, Duration& d) {
    int64_t n = 0;
    Error e =
        DecodeInt(j, n, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    if (!e) d = Duration(n);
    return e;
  }
  // A zero duration counts as empty.
  static bool IsEmpty(Duration d) { return d.count() == 0; }
};

}  // namespace quelmo::lib::json
