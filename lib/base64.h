// Standard Base64 (RFC 4648 with padding), as JSON carries byte lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.h"

namespace quelmo::lib {

std::string Base64Encode(std::span<const uint8_t> data);

// Line breaks are skipped; any other stray byte or bad padding fails with
// "illegal base64 data at input byte N".
Result<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace quelmo::lib
