#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "lib/format.h"
#include "lib/sys/random.h"

namespace quelmo::lib::sys {

Error RandomBytes(std::span<uint8_t> out) {
  // Large requests may come back in pieces, and a signal may interrupt a wait
  // for the pool to be ready.
  while (!out.empty()) {
    ssize_t n = getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errorf("reading random bytes: %s", std::system_category().message(errno));
    }
    out = out.subspan(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace quelmo::lib::sys
