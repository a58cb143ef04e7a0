#include <time.h>

#include "lib/localzone.h"

namespace quelmo::lib {

int LocalOffsetAt(int64_t unix_seconds) {
  __time64_t t = unix_seconds;
  struct tm local {};
  if (_localtime64_s(&local, &t) != 0) return 0;
  // The local civil time read back as if it were UTC is ahead by the offset.
  __time64_t as_utc = _mkgmtime64(&local);
  if (as_utc == -1) return 0;
  return static_cast<int>(as_utc - t);
}

}  // namespace quelmo::lib
