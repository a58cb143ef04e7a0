// SHA-256 digests, from the platform's crypto library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelmo::lib::sys {

using Sha256Digest = std::array<uint8_t, 32>;

// The digest of `data`. The platform primitive has no failure mode for valid
// input; if it reports one anyway the process aborts rather than return a
// digest that is not one.
Sha256Digest Sha256(std::string_view data);

// The digest of `data` as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view data);

}  // namespace quelmo::lib::sys
