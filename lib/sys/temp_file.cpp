/*
 * Builds the random candidate names that TempFile's platform code tries when creating or naming a
 * file.
 */
#include "lib/sys/temp_file.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "lib/sys/path.h"
#include "lib/sys/random.h"

namespace quelmo::lib::sys {

Result<std::string> TempFile::NewPath() const {
  std::array<uint8_t, 4> bytes{};
  if (Error e = RandomBytes(bytes)) return {{}, e};
  // Four random bytes read as one number in the machine's byte order; with prefix "tmp" and 42 the
  // name is tmp42 in dir_.
  uint32_t n = 0;
  std::memcpy(&n, bytes.data(), sizeof(n));
  return {JoinPath(dir_, prefix_ + std::to_string(n)), {}};
}

}  // namespace quelmo::lib::sys
