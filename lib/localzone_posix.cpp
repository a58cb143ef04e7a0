/*
 * Returns the local zone's offset at an instant as localtime_r's tm_gmtoff, or 0 when conversion
 * fails.
 */
#include <ctime>

#include "lib/localzone.h"

namespace quelmo::lib {

int LocalOffsetAt(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<int>(local.tm_gmtoff);
}

}  // namespace quelmo::lib
