// Durations as text: the compact form that messages and flag help show
// ("1m30s", "1.5s", "500ms", "0s") and the form that duration flags take.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/error.h"

namespace quelmo::lib {

using Duration = std::chrono::nanoseconds;

// The compact text form: larger units left out while zero, fractions without
// trailing zeros, "0s" for zero; below one second "ms", "µs" or "ns".
std::string FormatDuration(Duration d);

// n seconds, held at the largest (or smallest) duration instead of
// overflowing.
Duration SaturatingSeconds(int64_t n);

// Parses an optional sign, then one or more decimal numbers, each with an
// optional fraction and a unit ("ns", "us", "µs", "μs", "ms", "s", "m", "h"),
// added up ("1h30m", "1.5s", "-2m"); "0" alone needs no unit. The total must fit
// in 64-bit nanoseconds. Errors quote the whole text:
// `time: invalid duration "x"`, `time: missing unit in duration "1"`,
// `time: unknown unit "d" in duration "1d"`.
Result<Duration> ParseDuration(std::string_view text);

}  // namespace quelmo::lib
