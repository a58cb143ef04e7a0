/*
 * Makes transfer identifiers by hex-encoding 32 bytes from the system random source.
 */
#include "filetransfer/id.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lib/sys/random.h"

namespace quelmo::filetransfer {

std::string ID() {
  std::array<uint8_t, 32> bytes{};
  if (lib::Error e = lib::sys::RandomBytes(bytes)) {
    std::fprintf(stderr, "quelmo: random source failed: %s\n", e.message().c_str());
    std::abort();
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (uint8_t b : bytes) {
    // High nibble first: byte 0x3c becomes "3c", two digits per byte, 64 in all.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace quelmo::filetransfer
