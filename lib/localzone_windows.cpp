#include <windows.h>

#include "lib/localzone.h"

namespace quelmo::lib {
namespace {

constexpr int64_t kFileTimeUnixEpoch = 11644473600;  // seconds from 1601 to 1970
constexpr int64_t kTicksPerSecond = 10000000;        // FILETIME counts 100 ns

int64_t Ticks(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

}  // namespace

// Asks the system's time zone directly rather than the C runtime, which
// would follow a TZ variable in a format of its own.
int LocalOffsetAt(int64_t unix_seconds) {
  const uint64_t ticks = static_cast<uint64_t>(unix_seconds + kFileTimeUnixEpoch) * kTicksPerSecond;
  FILETIME utc_ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc, local;
  if (!FileTimeToSystemTime(&utc_ft, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return 0;
  }
  FILETIME local_ft;
  if (!SystemTimeToFileTime(&local, &local_ft)) return 0;
  return static_cast<int>((Ticks(local_ft) - Ticks(utc_ft)) / kTicksPerSecond);
}

}  // namespace quelmo::lib
