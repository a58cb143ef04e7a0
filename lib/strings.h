// Small string helpers with Go's semantics.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelmo::lib {

// Whether r is white space as Go's unicode.IsSpace says (ASCII blanks, NEL,
// NBSP and the Unicode space separators, line and paragraph separators).
bool IsSpace(char32_t r);

// s without leading and trailing white space (IsSpace), as Go's strings.TrimSpace.
std::string_view TrimSpace(std::string_view s);

// The parts with `sep` between them, as Go's strings.Join.
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

}  // namespace quelmo::lib
