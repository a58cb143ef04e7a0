// Small string helpers with Go's semantics.
#pragma once

#include <string_view>

namespace quelmo::lib {

// Whether r is white space as Go's unicode.IsSpace says (ASCII blanks, NEL,
// NBSP and the Unicode space separators, line and paragraph separators).
bool IsSpace(char32_t r);

// s without leading and trailing white space (IsSpace), as Go's strings.TrimSpace.
std::string_view TrimSpace(std::string_view s);

}  // namespace quelmo::lib
