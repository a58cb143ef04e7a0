// The platform's local time zone, as an offset from UTC.
#pragma once

#include <cstdint>

namespace quelmo::lib {

// Seconds east of UTC of the local zone at the given instant (seconds since
// 1970-01-01 UTC); 0 when the platform cannot tell.
int LocalOffsetAt(int64_t unix_seconds);

}  // namespace quelmo::lib
