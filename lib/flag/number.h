// Number and boolean syntax of flag values, as Go's strconv reads them: base
// prefixes (0x, 0o, 0b, leading 0 for octal), digit-separating underscores,
// "inf"/"nan", and a distinction between bad syntax and a value out of range.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelmo::lib::flag {

enum class NumError { kNone, kSyntax, kRange };

NumError ParseInt(std::string_view s, int64_t& out);
NumError ParseUint(std::string_view s, uint64_t& out);
NumError ParseFloat(std::string_view s, double& out);
NumError ParseBool(std::string_view s, bool& out);

}  // namespace quelmo::lib::flag
