// Memory this process holds, for tests that stream large bodies and must stay flat.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "testing/sanitizer.h"

#ifdef QUELMO_UNDER_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quelmo::testing {

// Resident bytes; under the sanitizer its live heap instead, because the blocks it frees
// wait in its quarantine and stay resident.
inline int64_t MemoryInUse() {
#ifdef QUELMO_UNDER_ASAN
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
#endif
}

}  // namespace quelmo::testing
