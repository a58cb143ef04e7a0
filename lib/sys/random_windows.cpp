#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include <algorithm>

#include "lib/format.h"
#include "lib/sys/random.h"

namespace quelmo::lib::sys {

Error RandomBytes(std::span<uint8_t> out) {
  // The API takes 32-bit lengths.
  while (!out.empty()) {
    ULONG n = static_cast<ULONG>(std::min<size_t>(out.size(), 1u << 30));
    NTSTATUS status = BCryptGenRandom(nullptr, out.data(), n, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
      return Errorf("reading random bytes: BCryptGenRandom status 0x%x",
                    static_cast<uint32_t>(status));
    }
    out = out.subspan(n);
  }
  return {};
}

}  // namespace quelmo::lib::sys
