/*
 * Gives the hex form of the platform Sha256 digest.
 */
#include "lib/sys/sha256.h"

#include "lib/hex.h"

namespace quelmo::lib::sys {

std::string Sha256Hex(std::string_view data) { return HexEncode(Sha256(data)); }

}  // namespace quelmo::lib::sys
